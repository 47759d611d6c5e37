// A worker adding frames while other threads ask for bubbles, tabular text
// and exports. Every answer is whole; an answer about a frame whose packet
// was already closed when it was asked is the one a quiet run gives.
#include <atomic>
#include <thread>

#include "TrafficFixture.h"
#include "framing/FrameFlags.h"

namespace concurrencytest {
namespace {

constexpr std::size_t kFirstPackets = 4000;
constexpr std::size_t kMostPackets = 128000;
// Every this many requests a reader also asks for a frame behind it, which
// makes the bubble cache re-anchor while frames keep arriving.
constexpr U64 kBackwardEvery = 8;

struct Seen {
    U64 frame;
    U64 countThen;     // frames committed when it was asked
    bool packetClosed; // the frame's packet had its last frame by then
    std::vector<std::string> mosi, miso, tabular;
};

struct SeenExport {
    U64 countThen;
    std::vector<std::string> lines;
};

// Follows the committed frames: how many there are, and below which index
// every frame's packet is closed.
class Progress {
  public:
    explicit Progress(const AnalyzerResults& results) : mResults(results) {}
    U64 Refresh() {
        const U64 count = mResults.GetNumFrames();
        for (; mScanned < count; ++mScanned)
            if (mResults.GetFrame(mScanned).HasFlag(FRAME_FLAG_PACKET_LAST)) mClosedBelow = mScanned + 1;
        return count;
    }
    bool Closed(U64 frame) const { return frame < mClosedBelow; }

  private:
    const AnalyzerResults& mResults;
    U64 mScanned = 0;
    U64 mClosedBelow = 0;
};

// Walks the frames forward as they arrive, now and then one behind.
std::vector<Seen> AskTexts(sdkhost::AnalyzerHost& host, const VornakSettings& settings,
                           const std::atomic<bool>& done) {
    std::vector<Seen> seen;
    Progress progress(*host.GetResults());
    U64 next = 0;
    for (U64 asked = 0; !done.load();) {
        const U64 count = progress.Refresh();
        if (next >= count) {
            std::this_thread::yield();
            continue;
        }
        const U64 frame = ++asked % kBackwardEvery == 0 ? (next * 7919) % (next + 1) : next++;
        seen.push_back(
            {frame, count, progress.Closed(frame), host.Bubble(frame, settings.mMosiChannel, Hexadecimal),
             host.Bubble(frame, settings.mMisoChannel, Hexadecimal), host.FrameTabular(frame, Hexadecimal)});
    }
    return seen;
}

std::vector<SeenExport> AskExports(sdkhost::AnalyzerHost& host, const std::string& file,
                                   const std::atomic<bool>& done) {
    std::vector<SeenExport> seen;
    while (!done.load()) {
        const U64 count = host.GetResults()->GetNumFrames();
        EXPECT_TRUE(host.Export(file, Hexadecimal, 0, [](U64, U64) { return false; }));
        seen.push_back({count, LinesOf(file)});
    }
    return seen;
}

// The lines before the last packet's first line: the packet the export may
// have met before its end.
std::vector<std::string> WithoutLastPacket(std::vector<std::string> lines) {
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].size() > 1 && lines[i][0] == '[' && lines[i][1] != ' ') {
            lines.resize(i);
            break;
        }
    }
    return lines;
}

TEST_F(Concurrency, BubblesTabularTextAndExportsDuringARunAgreeWithAQuietRun) {
    bool overlapped = false;
    for (std::size_t packets = kFirstPackets; !overlapped && packets <= kMostPackets; packets *= 2) {
        const auto capture = Traffic(packets);
        const Reference reference = QuietRun(capture);
        const U64 total = reference.frames.size();

        testsupport::AnalyzerUnderTest busy;
        UseTraffic(busy);
        busy.host->SetCapture(capture);
        busy.host->SetupResults();
        std::atomic<bool> done{false};
        std::vector<Seen> texts;
        std::vector<SeenExport> exports;
        std::thread textReader([&] { texts = AskTexts(*busy.host, busy.Settings(), done); });
        std::thread exporter([&] { exports = AskExports(*busy.host, Path("busy.txt"), done); });
        busy.host->StartWorker();
        busy.host->WaitForWorker(0);
        done = true;
        textReader.join();
        exporter.join();

        ASSERT_EQ(busy.host->GetWorkerState(), sdkhost::WorkerState::EndOfData);
        EXPECT_TRUE(SameFrames(testsupport::CommittedFrames(*busy.host->GetResults()), reference.frames));
        for (const Seen& s : texts) {
            overlapped = overlapped || s.countThen < total;
            ASSERT_LT(s.frame, total);
            EXPECT_EQ(s.tabular, reference.tabular[s.frame]) << "frame " << s.frame;
            if (s.packetClosed) {
                EXPECT_EQ(s.mosi, reference.mosiBubbles[s.frame]) << "frame " << s.frame;
                EXPECT_EQ(s.miso, reference.misoBubbles[s.frame]) << "frame " << s.frame;
            } else {
                EXPECT_EQ(s.mosi.size(), reference.mosiBubbles[s.frame].size()) << "frame " << s.frame;
            }
        }
        for (const SeenExport& e : exports) {
            overlapped = overlapped || e.countThen < total;
            for (const std::string& line : e.lines)
                ASSERT_EQ(line.back(), '\n') << "a cut line in an export made during the run";
            const std::vector<std::string> settled = WithoutLastPacket(e.lines);
            ASSERT_LE(settled.size(), reference.transcript.size());
            EXPECT_TRUE(std::equal(settled.begin(), settled.end(), reference.transcript.begin()))
                << "an export made at " << e.countThen << " of " << total << " frames";
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_TRUE(overlapped) << "no request met the worker still running";
}

// Two analyzers run side by side and export at the same time: neither sees
// anything of the other.
TEST_F(Concurrency, TwoAnalyzersSideBySideDecodeAsEachAlone) {
    const auto first = Traffic(3000);
    const auto second = Traffic(1777);
    const Reference firstAlone = QuietRun(first);
    const Reference secondAlone = QuietRun(second);

    testsupport::AnalyzerUnderTest a, b;
    UseTraffic(a);
    UseTraffic(b);
    a.host->SetCapture(first);
    b.host->SetCapture(second);
    a.host->SetupResults();
    b.host->SetupResults();
    a.host->StartWorker();
    b.host->StartWorker();
    a.host->WaitForWorker(0);
    b.host->WaitForWorker(0);
    EXPECT_TRUE(SameFrames(testsupport::CommittedFrames(*a.host->GetResults()), firstAlone.frames));
    EXPECT_TRUE(SameFrames(testsupport::CommittedFrames(*b.host->GetResults()), secondAlone.frames));

    std::thread other([&] { b.host->Export(Path("b.txt"), Hexadecimal, 0, [](U64, U64) { return false; }); });
    a.host->Export(Path("a.txt"), Hexadecimal, 0, [](U64, U64) { return false; });
    other.join();
    EXPECT_EQ(LinesOf(Path("a.txt")), firstAlone.transcript);
    EXPECT_EQ(LinesOf(Path("b.txt")), secondAlone.transcript);
}

} // namespace
} // namespace concurrencytest
