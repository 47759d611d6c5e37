// Memory and disk that never surprise, over the built command: a decoding
// whose memory stays flat is never refused by the budget that stops a whole
// read; a session from a stream is spooled within that budget and leaves
// nothing behind; memory that runs out is told with its stage and a status
// of its own; a header of any depth or width costs what it says.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CliFixture.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

constexpr int kBadInput = 2;
constexpr int kOutOfMemory = 3;

const std::vector<std::string> kRawLines = {"--format", "bin", "--rate",  "10000000", "--mosi",   "D0",
                                            "--miso",   "D1",  "--clock", "D2",       "--enable", "D3"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Writes `bytes` into the FIFO at `path` on a thread of its own, as a pipe
// from another program would; a reader that goes away early ends it.
class PipeWriter {
  public:
    PipeWriter(const std::string& path, std::string bytes)
        : mThread([path, bytes = std::move(bytes)] {
              signal(SIGPIPE, SIG_IGN);
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              int fd = -1;
              // Non-blocking until the reader is there, so that a command that
              // never opens the pipe cannot hold the test.
              while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                     std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (fd < 0) return;
              fcntl(fd, F_SETFL, 0);
              for (std::size_t at = 0; at < bytes.size();) {
                  const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
                  if (put <= 0) break;
                  at += static_cast<std::size_t>(put);
              }
              close(fd);
          }) {}
    ~PipeWriter() { mThread.join(); }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

  private:
    std::thread mThread;
};

class Memory : public Cli {
  protected:
    std::string Fifo(const std::string& name) {
        const std::string path = InWork(name);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
};

// The same capture, decoded as it streams in and read whole, under a budget
// that is less than its transitions but more than what the decoding holds.
TEST_F(Memory, AStreamedDecodeWithFlatMemoryIsNotRefusedWhereAWholeReadIs) {
    ASSERT_EQ(Run({"simulate", "--samples", "60000000", "-o", "sim.bin"}).status, 0);
    const Outcome whole = Run(With({"decode", "sim.bin"}, kRawLines));
    ASSERT_EQ(whole.status, 0) << whole.err;

    const Outcome info = Run({"info", "sim.bin", "--rate", "10000000", "--max-memory", "48M"});
    EXPECT_EQ(info.status, kBadInput);
    EXPECT_NE(info.err.find("over the memory budget of 48 MiB"), std::string::npos) << info.err;

    Streams streams;
    streams.in = Fifo("in");
    const PipeWriter writer(streams.in, ReadFile(InWork("sim.bin")));
    const Outcome streamed = Run(With({"decode", "-", "--max-memory", "48M"}, kRawLines), streams);
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_TRUE(streamed.out == whole.out) << "the streamed transcript differs";
}

// `decode - < pipe` and `decode <(cat f.sr)`: the session is kept in TMPDIR
// while it is read, and gone afterwards.
TEST_F(Memory, ASessionFromAPipeIsSpooledToTmpdirAndLeavesNothing) {
    const std::string session = ReadFile(std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-init-idle.sr");
    WriteFile(InWork("good.sr"), session);
    const Outcome fromFile = Run({"decode", "good.sr"});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    fs::create_directory(InWork("tmp"));

    Streams onStdin;
    onStdin.in = Fifo("stdin.pipe");
    onStdin.tmpdir = InWork("tmp");
    {
        const PipeWriter writer(onStdin.in, session);
        const Outcome outcome = Run({"decode", "-"}, onStdin);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, fromFile.out);
    }
    Streams named;
    named.tmpdir = InWork("tmp");
    {
        const PipeWriter writer(Fifo("named.pipe"), session);
        const Outcome outcome = Run({"decode", "named.pipe"}, named);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, fromFile.out);
    }
    EXPECT_TRUE(fs::is_empty(InWork("tmp"))) << "a spool file was left in TMPDIR";
}

TEST_F(Memory, ASpoolPastTheBudgetOrWithoutAFolderIsRefusedNamingTheCause) {
    const std::string session = ReadFile(std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-init-idle.sr");
    fs::create_directory(InWork("tmp"));
    Streams streams;
    streams.in = Fifo("in");
    streams.tmpdir = InWork("tmp");
    {
        const PipeWriter writer(streams.in, session);
        const Outcome outcome = Run({"decode", "-", "--max-memory", "512"}, streams);
        EXPECT_EQ(outcome.status, kBadInput);
        EXPECT_NE(outcome.err.find("standard input: a sigrok session read from a stream is kept in " +
                                   InWork("tmp") + " first"),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("memory budget of 512 bytes"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(fs::is_empty(InWork("tmp"))) << "a spool file was left in TMPDIR";
    streams.tmpdir = InWork("nowhere");
    {
        const PipeWriter writer(streams.in, session);
        const Outcome outcome = Run({"decode", "-"}, streams);
        EXPECT_EQ(outcome.status, kBadInput);
        EXPECT_NE(outcome.err.find("cannot make a temporary file in " + InWork("nowhere")), std::string::npos)
            << outcome.err;
    }
}

// A session of 32 Mi samples toggling eight probes, 1 GiB of transitions,
// read with the budget lifted and the address space held to 512 MiB: the
// allocator's failure is told as what it is, with the stage and the input.
TEST_F(Memory, MemoryThatRunsOutIsToldWithItsStageAndStatusOfItsOwn) {
    if (UnderSanitizer()) GTEST_SKIP() << "a sanitizer maps more than any limit on the address space";
    std::string toggling;
    for (std::size_t i = 0; i < (std::size_t{32} << 20); i += 2)
        toggling += std::string("\x00\xff", 2);
    WriteZip(InWork("bomb.sr"), {{"metadata", "[device 1]\nsamplerate=1 MHz\nunitsize=1\nprobe1=A\nprobe2=B\n"
                                              "probe3=C\nprobe4=D\nprobe5=E\nprobe6=F\nprobe7=G\nprobe8=H\n"},
                                 {"logic-1-1", toggling}});
    toggling.clear();
    Streams limited;
    limited.addressSpace = 512ull << 20;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"info", "bomb.sr", "--max-memory", "1T"},
                                               {"view", "bomb.sr", "-o", "r.html", "--max-memory", "1T"}}) {
        const Outcome outcome = Run(args, limited);
        EXPECT_EQ(outcome.status, kOutOfMemory) << outcome.err;
        EXPECT_NE(outcome.err.find("vornak: out of memory while reading bomb.sr"), std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.err.find("bad_alloc"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_FALSE(fs::exists(InWork("r.html")));
}

// 100000 nested scopes around a vector of 4000 bits: with the scope path kept
// per bit this needs 800 MB; kept once, a few MiB.
TEST_F(Memory, AHeaderOfDeepScopesAndAWideVectorTakesWhatItsSizeSays) {
    if (UnderSanitizer()) GTEST_SKIP() << "a sanitizer maps more than any limit on the address space";
    std::string vcd = "$timescale 1 ns $end\n";
    for (int i = 0; i < 100000; ++i)
        vcd += "$scope module s $end\n";
    vcd += "$var wire 4000 ! bus [3999:0] $end\n";
    for (int i = 0; i < 100000; ++i)
        vcd += "$upscope $end\n";
    WriteFile(InWork("deep.vcd"),
              vcd + "$var wire 1 \" CLK $end\n$enddefinitions $end\n#0\nb0 !\n0\"\n#10\n1\"\n#20\n");
    Streams limited;
    limited.addressSpace = 512ull << 20;
    const Outcome outcome = Run({"info", "deep.vcd"}, limited);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("channels:       4001"), std::string::npos) << outcome.out;
}

// What `simulate --samples N` writes reads back as N samples in either
// format, as sigrok reads it.
TEST_F(Memory, ASimulationReadsBackAsTheSamplesItWasMadeOf) {
    for (const char* name : {"sim.vcd", "sim.sr"}) {
        ASSERT_EQ(Run({"simulate", "--samples", "1000", "-o", name}).status, 0);
        const Outcome info = Run({"info", name});
        EXPECT_NE(info.out.find("length:         1000 samples"), std::string::npos)
            << name << ": " << info.out;
    }
    if (system("command -v sigrok-cli >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sigrok-cli to compare with";
    const std::string csv = InWork("sigrok.csv");
    ASSERT_EQ(system(("sigrok-cli -i " + InWork("sim.vcd") + " -O csv > " + csv + " 2>/dev/null").c_str()),
              0);
    // One row of levels per sample, after comment and header lines.
    const std::string text = ReadFile(csv);
    std::size_t rows = 0;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        rows += end > at && (text[at] == '0' || text[at] == '1');
    EXPECT_EQ(rows, 1000u);
}

} // namespace
} // namespace clitest

namespace clitest {
namespace {

// A session of `chunks` chunks of 4 Mi samples whose four lines change on
// every sample: a file of a few KiB that holds hundreds of MiB of changes.
void WriteToggling(const std::string& path, int chunks) {
    std::string samples;
    for (int i = 0; i < (1 << 21); ++i)
        samples += std::string("\x00\x0f", 2);
    std::vector<testsupport::ZipEntry> entries = {
        {"version", "2"},
        {"metadata", "[global]\nsigrok version=0.5.2\n[device 1]\ncapturefile=logic-1\ntotal probes=4\n"
                     "samplerate=24 MHz\nprobe1=MOSI\nprobe2=MISO\nprobe3=CLK\nprobe4=CS\nunitsize=1\n"}};
    for (int c = 1; c <= chunks; ++c)
        entries.push_back({"logic-1-" + std::to_string(c), samples});
    WriteZip(path, entries);
}

// The budget a refusal gives is one that reads the capture, counted to its
// end: it is enough, for a view that holds it whole and for info, which
// counts it as it is read, and not far more than a view needs.
TEST_F(Memory, TheBudgetARefusalGivesReadsTheCapture) {
    WriteToggling(InWork("toggling.sr"), 6);
    auto budget = [this](const std::vector<std::string>& args) -> std::string {
        const Outcome refused = Run(args);
        EXPECT_EQ(refused.status, 2);
        const std::string says = "reading it takes --max-memory ";
        const std::size_t at = refused.err.find(says);
        EXPECT_NE(at, std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("counted to its end it changes 100663292 times"), std::string::npos)
            << refused.err;
        return at == std::string::npos
                   ? ""
                   : refused.err.substr(at + says.size(),
                                        refused.err.find('M', at + says.size()) - at - says.size());
    };
    const std::string forView = budget({"view", "toggling.sr", "-o", "r.html", "--max-memory", "64M"});
    ASSERT_FALSE(forView.empty());
    const Outcome viewed = Run({"view", "toggling.sr", "-o", "r.html", "--max-memory", forView + "M"});
    EXPECT_EQ(viewed.status, 0) << viewed.err;
    const Outcome less = Run({"view", "toggling.sr", "-o", "r2.html", "--max-memory",
                              std::to_string(std::stoul(forView) * 7 / 10) + "M"});
    EXPECT_EQ(less.status, 2) << "a budget of 70% of the one given reads it too: " << forView << " MiB";
    const std::string forInfo = budget({"info", "toggling.sr", "--max-memory", "64M"});
    ASSERT_FALSE(forInfo.empty());
    const Outcome counted = Run({"info", "toggling.sr", "--max-memory", forInfo + "M"});
    EXPECT_EQ(counted.status, 0) << counted.err;
}

// Under a limit on the address space (ulimit -v), the default budget refuses
// a capture plainly too large rather than running out of memory.
TEST_F(Memory, TheDefaultBudgetHonoursALimitOnTheAddressSpace) {
    if (UnderSanitizer()) GTEST_SKIP() << "a sanitizer maps more address space than the limit allows";
    WriteToggling(InWork("toggling.sr"), 6);
    Streams limited;
    limited.addressSpace = std::size_t{1} << 30;
    const Outcome o = Run({"info", "toggling.sr"}, limited);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("over the memory budget of 256 MiB"), std::string::npos) << o.err;
}

} // namespace
} // namespace clitest
