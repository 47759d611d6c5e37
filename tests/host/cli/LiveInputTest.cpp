// A capture still being made, piped in: `vornak decode -` with --follow
// prints transcript lines while the stream is still being written, and in
// the end exactly what a decoding of the whole file prints.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "CliFixture.h"

namespace clitest {
namespace {

const std::vector<std::string> kRawLines = {"--format", "bin", "--rate",  "10000000", "--mosi",   "D0",
                                            "--miso",   "D1",  "--clock", "D2",       "--enable", "D3"};

// Reads what the pipe holds now, waiting at most `wait`.
void Drain(int fd, std::string& into, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
        char block[1 << 16];
        const ssize_t n = read(fd, block, sizeof block);
        if (n <= 0) return;
        into.append(block, static_cast<std::size_t>(n));
        wait = std::chrono::milliseconds(0);
    }
}

TEST_F(Cli, AStreamStillBeingWrittenIsDecodedAsItComes) {
    ASSERT_EQ(Run({"simulate", "--samples", "2000000", "-o", "sim.bin"}).status, 0);
    const std::string samples = ReadFile(InWork("sim.bin"));
    std::vector<std::string> fromFile = {"decode", "sim.bin"};
    fromFile.insert(fromFile.end(), kRawLines.begin(), kRawLines.end());
    const Outcome whole = Run(fromFile);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_NE(whole.out.find('\n'), std::string::npos);

    ASSERT_EQ(mkfifo(InWork("in").c_str(), 0600), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    Streams streams;
    streams.in = InWork("in");
    streams.outFd = out[1];
    std::vector<std::string> live = {"decode", "-", "--follow"};
    live.insert(live.end(), kRawLines.begin(), kRawLines.end());
    const pid_t child = Start(live, streams);
    close(out[1]);
    const int in = open(InWork("in").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);

    // The first third, then a pause in which the writer writes nothing: the
    // lines of the packets it closed must come out meanwhile.
    std::string shown;
    const std::size_t third = samples.size() / 3;
    ASSERT_EQ(write(in, samples.data(), third), static_cast<ssize_t>(third));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        Drain(out[0], shown, std::chrono::milliseconds(50));
    const std::size_t beforeTheEnd = shown.size();
    // The rest in small pieces, slowly.
    for (std::size_t at = third; at < samples.size();) {
        const std::size_t piece = std::min<std::size_t>(samples.size() - at, 64 << 10);
        ASSERT_EQ(write(in, samples.data() + at, piece), static_cast<ssize_t>(piece));
        at += piece;
        Drain(out[0], shown, std::chrono::milliseconds(2));
    }
    close(in);
    for (;;) {
        const std::size_t had = shown.size();
        Drain(out[0], shown, std::chrono::milliseconds(200));
        if (shown.size() == had) {
            char byte;
            if (read(out[0], &byte, 1) <= 0) break;
            shown += byte;
        }
    }
    close(out[0]);
    const Outcome outcome = Finish(child, streams);

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_GT(beforeTheEnd, 0u) << "no line came out before the stream ended";
    EXPECT_LT(beforeTheEnd, whole.out.size()) << "the first third of the stream gave every line";
    EXPECT_EQ(whole.out.compare(0, beforeTheEnd, shown, 0, beforeTheEnd), 0)
        << "the first lines are not those of the whole file";
    EXPECT_EQ(shown, whole.out);
}

// Every output is made before the decoding starts: one that cannot be made
// (a missing folder) fails at once, even while the capture is still being
// written, rather than after the whole capture is decoded. Each output of
// decode's plan in turn.
TEST_F(Cli, AnOutputThatCannotBeMadeFailsBeforeTheCaptureEnds) {
    ASSERT_EQ(mkfifo(InWork("in").c_str(), 0600), 0);
    for (const char* option : {"--export", "--markers", "--frames", "--transactions", "--rf"}) {
        SCOPED_TRACE(option);
        Streams streams;
        streams.in = InWork("in");
        streams.hangGuardSeconds = 60;
        std::vector<std::string> live = {"decode", "-", option, "nowhere/out.jsonl"};
        live.insert(live.end(), kRawLines.begin(), kRawLines.end());
        const pid_t child = Start(live, streams);
        // The stream starts and stays open until the command has ended.
        const int in = open(InWork("in").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(in, 0);
        const std::string start(4096, '\x08');
        EXPECT_EQ(write(in, start.data(), start.size()), static_cast<ssize_t>(start.size()));
        const Outcome outcome = Finish(child, streams);
        close(in);
        EXPECT_FALSE(outcome.hung) << "the command waited for the end of the capture";
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("nowhere/out.jsonl"), std::string::npos) << outcome.err;
    }
}

} // namespace
} // namespace clitest

namespace clitest {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The outputs follow the worker as it goes: the part of them that --packets
// keeps is the same part of the whole, also for packets far into a run
// that is still going when the outputs start.
TEST_F(Cli, SomePacketsOfALongRunAreThoseOfTheWholeOutputs) {
    ASSERT_EQ(Run({"simulate", "--samples", "4000000", "-o", "long.sr"}).status, 0);
    ASSERT_EQ(Run({"decode", "long.sr", "--frames", "frames.jsonl", "--bubbles", "all.jsonl", "--tabular",
                   "all.txt"})
                  .status,
              0);
    // The frames of the last few packets, from the frames output.
    std::vector<long> packetOf;
    long lastPacket = -1;
    for (const std::string& line : SplitLines(ReadFile(InWork("frames.jsonl")))) {
        const auto at = line.find("\"packet\":");
        const long packet = line.compare(at + 9, 4, "null") == 0 ? -1 : std::stol(line.substr(at + 9));
        packetOf.push_back(packet);
        lastPacket = std::max(lastPacket, packet);
    }
    ASSERT_GT(lastPacket, 20);
    const long first = lastPacket - 5;
    const std::string range = std::to_string(first) + "-" + std::to_string(lastPacket);
    const Outcome part =
        Run({"decode", "long.sr", "--packets", range, "--bubbles", "part.jsonl", "--tabular", "part.txt"});
    ASSERT_EQ(part.status, 0) << part.err;
    const Outcome summary = Run({"decode", "long.sr", "--packets", range, "--summary"});
    ASSERT_EQ(summary.status, 0) << summary.err;

    std::string bubbles, tabular;
    std::size_t frames = 0;
    const auto allTabular = SplitLines(ReadFile(InWork("all.txt")));
    for (std::size_t i = 0; i < packetOf.size(); ++i)
        if (packetOf[i] >= first) {
            ++frames;
            tabular += allTabular[i] + "\n";
        }
    for (const std::string& line : SplitLines(ReadFile(InWork("all.jsonl")))) {
        const std::size_t frame = std::stoul(line.substr(line.find("\"frame\":") + 8));
        if (packetOf[frame] >= first) bubbles += line + "\n";
    }
    ASSERT_GT(frames, 0u);
    EXPECT_EQ(ReadFile(InWork("part.jsonl")), bubbles);
    EXPECT_EQ(ReadFile(InWork("part.txt")), tabular);
    EXPECT_NE(summary.out.find("frames:       " + std::to_string(frames) + "\n"), std::string::npos)
        << summary.out;
}

} // namespace
} // namespace clitest
