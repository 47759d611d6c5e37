// Ctrl-C, as the terminal sends it: SIGINT to the running command. While it
// decodes, the command stops with status 130 and writes nothing; while it
// writes an output, it ends that output on a whole line, keeps it, and
// stops with status 130.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CliFixture.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

constexpr int kInterrupted = 130;
constexpr auto kHangGuard = std::chrono::minutes(5);
const std::vector<std::string> kRawSpi = {"--rate", "10000000", "--mosi", "0",        "--miso",
                                          "1",      "--clock",  "2",      "--enable", "3"};

// Raw samples, one byte each (bit 0 MOSI, 1 MISO, 2 CLOCK, 3 ENABLE, active
// low), in SPI mode 1 with a clock edge on every sample: `packets` register
// reads, each an address byte and the data byte read back.
std::string RawTraffic(std::size_t packets) {
    std::string packet = "\x08";
    packet += '\0';
    auto word = [&packet](unsigned mosi, unsigned miso) {
        for (int bit = 7; bit >= 0; --bit) {
            const char data = static_cast<char>(((mosi >> bit) & 1) | ((miso >> bit) & 1) << 1);
            packet += static_cast<char>(data | 4);
            packet += data;
        }
    };
    word(0x41, 0x00);
    word(0x00, 0x21);
    packet += "\x08\x08";
    std::string all = "\x08\x08";
    all.reserve(all.size() + packets * packet.size());
    for (std::size_t p = 0; p < packets; ++p)
        all += packet;
    return all;
}

bool HasExited(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// A terminal for the command's standard error, so that it draws its
// progress bar there: the sign that it is decoding.
class Terminal {
  public:
    Terminal() : mMaster(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (mMaster >= 0 && grantpt(mMaster) == 0 && unlockpt(mMaster) == 0)
            mSlave = open(ptsname(mMaster), O_RDWR | O_NOCTTY);
    }
    bool Opened() const { return mSlave >= 0; }
    ~Terminal() {
        CloseSlave();
        if (mMaster >= 0) close(mMaster);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int Slave() const { return mSlave; }
    void CloseSlave() {
        if (mSlave >= 0) close(mSlave);
        mSlave = -1;
    }
    // Reads until `text` has been shown (true) or the command has ended.
    bool WaitFor(const std::string& text, pid_t child) {
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (mShown.find(text) == std::string::npos) {
            if (!ReadSome(20) && (HasExited(child) || std::chrono::steady_clock::now() > deadline))
                return false;
        }
        return true;
    }
    // Everything shown, once the command has ended.
    const std::string& Shown() {
        while (ReadSome(0)) {
        }
        return mShown;
    }

  private:
    bool ReadSome(int waitMs) {
        pollfd p{mMaster, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0 || (p.revents & POLLIN) == 0) return false;
        char block[4096];
        const ssize_t n = read(mMaster, block, sizeof block);
        if (n <= 0) return false;
        mShown.append(block, static_cast<std::size_t>(n));
        return true;
    }

    int mMaster;
    int mSlave = -1;
    std::string mShown;
};

// Names and sizes: the captures here are too big to compare byte by byte.
std::map<std::string, std::uintmax_t> Listing(const std::string& folder) {
    std::map<std::string, std::uintmax_t> listing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        listing[entry.path().filename().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    return listing;
}

TEST_F(Cli, CtrlCWhileDecodingEndsWith130AndWritesNothing) {
    for (std::size_t packets = std::size_t{1} << 20; packets <= std::size_t{1} << 22; packets *= 2) {
        WriteFile(InWork("traffic.bin"), RawTraffic(packets));
        const auto before = Listing(Work());
        std::vector<std::string> args = {"decode", "traffic.bin", "--frames", "frames.jsonl"};
        args.insert(args.end(), kRawSpi.begin(), kRawSpi.end());
        Terminal terminal;
        if (!terminal.Opened()) GTEST_SKIP() << "no pseudo-terminal here to show the progress bar on";
        Streams streams;
        streams.errFd = terminal.Slave();
        const pid_t child = Start(args, streams);
        terminal.CloseSlave();
        const bool decoding = terminal.WaitFor("framing [", child);
        if (decoding) kill(child, SIGINT);
        const Outcome outcome = Finish(child, streams);
        if (!decoding) {
            ASSERT_EQ(outcome.status, 0) << terminal.Shown();
            fs::remove(InWork("frames.jsonl"));
            continue; // over before its progress showed: a longer capture
        }
        EXPECT_EQ(outcome.status, kInterrupted);
        EXPECT_NE(terminal.Shown().find("interrupted"), std::string::npos) << terminal.Shown();
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(Listing(Work()), before) << "an output or a staging file was left behind";
        return;
    }
    FAIL() << "every decoding ended before it could be interrupted";
}

// A capture being simulated is written to a staging file beside its name;
// Ctrl-C while it is written leaves neither.
TEST_F(Cli, CtrlCWhileSimulatingLeavesNoFile) {
    const pid_t child = Start({"simulate", "-o", "simulated.vcd", "--samples", "20000000"});
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    bool writing = false;
    while (!writing && !HasExited(child) && std::chrono::steady_clock::now() < deadline) {
        for (const fs::directory_entry& entry : fs::directory_iterator(Work()))
            writing = writing || entry.path().filename().string().find(".simulated.vcd.part.") == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(writing) << "the simulated capture was never seen being written";
    kill(child, SIGINT);
    const Outcome outcome = Finish(child);
    EXPECT_EQ(outcome.status, kInterrupted) << outcome.err;
    EXPECT_NE(outcome.err.find("interrupted"), std::string::npos) << outcome.err;
    EXPECT_TRUE(fs::is_empty(Work())) << "a capture or its staging file was left behind";
}

// Standard output is staged in TMPDIR and copied out at the end; a reader
// that has gone away by then (`vornak decode ... | head`) makes a failed
// write, told about by its status only, as for other filters, and the
// staged copy goes too.
TEST_F(Cli, AReaderOfStandardOutputGoingAwayIsAQuietWriteFailureThatLeavesNothing) {
    WriteFile(InWork("traffic.bin"), RawTraffic(25000));
    fs::create_directory(InWork("tmp"));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]); // the reader is gone before anything is written
    Streams streams;
    streams.outFd = ends[1];
    streams.tmpdir = InWork("tmp");
    std::vector<std::string> args = {"decode", "traffic.bin"};
    args.insert(args.end(), kRawSpi.begin(), kRawSpi.end());
    const pid_t child = Start(args, streams);
    close(ends[1]);
    const Outcome outcome = Finish(child, streams);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(fs::is_empty(InWork("tmp"))) << "the staged standard output was left behind";
}

// The output is a pipe that the test reads, by its name or as standard
// output: after its first line the test sends Ctrl-C, then reads on to the
// end. On standard output the export is streamed as it is made, so its first
// line comes while the run goes on.
struct Output {
    const char* option;
    bool onStandardOutput = false;
};

class CtrlCWhileWriting : public Cli, public ::testing::WithParamInterface<Output> {};

TEST_P(CtrlCWhileWriting, EndsWith130OnAWholeLineOfWhatAFullRunWrites) {
    // Outputs of a few MiB: more than the pipe and every buffer before it hold.
    WriteFile(InWork("traffic.bin"), RawTraffic(25000));
    std::vector<std::string> args = {"decode", "traffic.bin"};
    args.insert(args.end(), kRawSpi.begin(), kRawSpi.end());

    std::vector<std::string> whole = args;
    whole.insert(whole.end(), {GetParam().option, "whole.txt"});
    const Outcome complete = Run(whole);
    ASSERT_EQ(complete.status, 0) << complete.err;
    const std::string full = ReadFile(InWork("whole.txt"));
    fs::remove(InWork("whole.txt"));

    Streams streams;
    int pipe = -1;
    if (GetParam().onStandardOutput) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        pipe = ends[0];
        ASSERT_EQ(fcntl(pipe, F_SETFL, O_NONBLOCK), 0);
        streams.outFd = ends[1];
        args.insert(args.end(), {GetParam().option, "-"});
    } else {
        ASSERT_EQ(mkfifo(InWork("pipe").c_str(), 0600), 0);
        pipe = open(InWork("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        args.insert(args.end(), {GetParam().option, "pipe"});
    }
    ASSERT_GE(pipe, 0);
    const auto before = Listing(Work());
    const pid_t child = Start(args, streams);
    if (streams.outFd >= 0) close(streams.outFd);
    std::string got;
    bool signalled = false;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
        pollfd p{pipe, POLLIN, 0};
        poll(&p, 1, 20);
        char block[1 << 16];
        const ssize_t n = read(pipe, block, sizeof block);
        if (n > 0) {
            got.append(block, static_cast<std::size_t>(n));
            if (!signalled && got.find('\n') != std::string::npos) {
                kill(child, SIGINT);
                signalled = true;
            }
            continue;
        }
        // Nothing yet from a writer that has not opened the pipe, or the end.
        if (n == 0 && (!got.empty() || HasExited(child))) break;
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    close(pipe);
    const Outcome outcome = Finish(child, streams);

    ASSERT_TRUE(signalled) << outcome.err;
    EXPECT_EQ(outcome.status, kInterrupted) << outcome.err;
    EXPECT_NE(outcome.err.find("interrupted"), std::string::npos) << outcome.err;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\n') << "the output ends inside a line";
    EXPECT_LT(got.size(), full.size()) << "the interrupt came too late to cut the output";
    EXPECT_EQ(full.compare(0, got.size(), got), 0) << "the output is not the start of a full run's";
    EXPECT_EQ(Listing(Work()), before) << "a staging file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Outputs, CtrlCWhileWriting,
                         ::testing::Values(Output{"--export"}, Output{"--tabular"}, Output{"--bubbles"},
                                           Output{"--export", true}),
                         [](const ::testing::TestParamInfo<Output>& p) {
                             return std::string(p.param.option + 2) +
                                    (p.param.onStandardOutput ? "OnStandardOutput" : "");
                         });

bool StagingFileIn(const std::string& folder, const std::string& of) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find("." + of + ".part.") == 0) return true;
    return false;
}

// One run's files are replaced together or not at all: Ctrl-C while they are
// written leaves each existing file as it was, and no staging file. The
// markers are written last, once the worker is done: while they are, the
// other outputs are complete, and still none may replace its file.
// SIGTERM (a timeout, a cancelled job) and SIGHUP (a closed terminal) stop a
// run as Ctrl-C does, each with the status a shell shows for it.
struct StopSignal {
    int signal;
    int status;
};

class StopSignals : public Cli, public ::testing::WithParamInterface<StopSignal> {};

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals,
                         ::testing::Values(StopSignal{SIGINT, kInterrupted}, StopSignal{SIGTERM, 143},
                                           StopSignal{SIGHUP, 129}),
                         [](const ::testing::TestParamInfo<StopSignal>& stop) {
                             return "status" + std::to_string(stop.param.status);
                         });

TEST_P(StopSignals, WithSeveralOutputsLeaveEveryExistingOneAsItWas) {
    for (std::size_t packets = std::size_t{1} << 18; packets <= std::size_t{1} << 22; packets *= 2) {
        WriteFile(InWork("traffic.bin"), RawTraffic(packets));
        std::vector<std::string> args = {"decode", "traffic.bin"};
        args.insert(args.end(), kRawSpi.begin(), kRawSpi.end());
        for (const char* output : {"export", "bubbles", "tabular", "frames", "markers"}) {
            WriteFile(InWork(std::string(output) + ".txt"), std::string("an earlier ") + output + "\n");
            args.insert(args.end(), {std::string("--") + output, std::string(output) + ".txt"});
        }
        const Snapshot before = Take(Work());
        const pid_t child = Start(args);
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        bool writing = false;
        while (!writing && !HasExited(child) && std::chrono::steady_clock::now() < deadline) {
            writing = StagingFileIn(Work(), "markers.txt");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (writing) kill(child, GetParam().signal);
        const Outcome outcome = Finish(child);
        if (!writing || outcome.status == 0) continue; // over before it was seen writing: a longer capture
        EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
        EXPECT_TRUE(Take(Work()) == before) << "an output was replaced, or a staging file left";
        return;
    }
    FAIL() << "every run ended before it could be interrupted";
}

// view reads its capture before it writes anything: Ctrl-C then ends it at
// once, and no staging file of the report is there to be left behind.
TEST_F(Cli, CtrlCWhileViewReadsItsCaptureLeavesNoFile) {
    const std::string vcd = ReadFile(std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-init-idle.vcd");
    ASSERT_EQ(mkfifo(InWork("capture.fifo").c_str(), 0600), 0);
    const auto before = Listing(Work());
    Streams streams;
    streams.in = InWork("capture.fifo");
    const pid_t child = Start({"view", "-", "-o", "report.html"}, streams);
    const int feed = open(InWork("capture.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    ASSERT_EQ(write(feed, vcd.data(), vcd.size() / 2), static_cast<ssize_t>(vcd.size() / 2));
    // Taken by the command: it is reading, and waits for the rest.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    for (int unread = 1; unread > 0 && !HasExited(child) && std::chrono::steady_clock::now() < deadline;) {
        ASSERT_EQ(ioctl(feed, FIONREAD, &unread), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGINT);
    close(feed);
    const Outcome outcome = Finish(child, streams);
    EXPECT_TRUE(outcome.status == kInterrupted || outcome.status == 256 + SIGINT) << outcome.status;
    EXPECT_EQ(Listing(Work()), before) << "the report or its staging file was left behind";
}

} // namespace
} // namespace clitest
