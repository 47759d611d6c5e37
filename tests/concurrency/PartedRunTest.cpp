// A capture framed in parts, cut where the enable line rests, on several
// analyzers at once: its frames, packets and markers are those of one worker,
// for every way the cuts can fall (a part per packet, parts of a few edges,
// one part), on captures built to put a cut next to each thing that spans
// packets: idle-clock error frames left open, windows with no whole word,
// rests one sample long, a window still open at the end.
#include <thread>

#include <host/Access.h>

#include "TrafficFixture.h"
#include "host/capture/CaptureReader.h"
#include "support/CaptureNames.h"
#include "support/ChannelLines.h"

namespace concurrencytest {
namespace {

using testsupport::AnalyzerUnderTest;
using testsupport::SpiMode;
using testsupport::SpiWaveform;

// Everything a run leaves in its results, for comparing two runs.
struct Snapshot {
    std::vector<Frame> frames;
    std::vector<std::pair<U64, U64>> packets; // first and last frame
    std::vector<std::vector<sdkhost::MarkerRecord>> markers;
    sdkhost::WorkerState state = sdkhost::WorkerState::Idle;
};

Snapshot SnapshotOf(sdkhost::AnalyzerHost& host) {
    Snapshot s;
    s.state = host.GetWorkerState();
    s.frames = testsupport::CommittedFrames(*host.GetResults());
    const sdkhost::ResultsStore& store = sdkhost::Access::Store(*host.GetResults());
    for (U64 p = 0; p < store.PacketCount(); ++p)
        s.packets.emplace_back(store.PacketFirstFrame(p), store.PacketLastFrame(p));
    for (const Channel& channel : store.MarkerChannels()) {
        s.markers.emplace_back();
        for (U64 m = 0; m < store.MarkerCount(channel); ++m)
            s.markers.back().push_back(store.GetMarker(channel, m));
    }
    return s;
}

void ExpectSame(const Snapshot& parted, const Snapshot& one) {
    EXPECT_EQ(parted.state, one.state);
    EXPECT_TRUE(SameFrames(parted.frames, one.frames))
        << parted.frames.size() << " frames against " << one.frames.size();
    EXPECT_EQ(parted.packets, one.packets);
    ASSERT_EQ(parted.markers.size(), one.markers.size());
    for (std::size_t c = 0; c < one.markers.size(); ++c) {
        ASSERT_EQ(parted.markers[c].size(), one.markers[c].size()) << "marker line " << c;
        for (std::size_t m = 0; m < one.markers[c].size(); ++m)
            ASSERT_TRUE(parted.markers[c][m].sample == one.markers[c][m].sample &&
                        parted.markers[c][m].type == one.markers[c][m].type)
                << "marker " << m << " of line " << c;
    }
}

// A main analyzer and its helpers, all with the main one's settings.
struct PartedAnalyzers {
    PartedAnalyzers(AnalyzerUnderTest& configured, std::size_t helpers) {
        const std::string settings = configured.host->SaveSettings();
        main.host->LoadSettings(settings);
        for (std::size_t h = 0; h < helpers; ++h) {
            extra.push_back(std::make_unique<AnalyzerUnderTest>());
            extra.back()->host->LoadSettings(settings);
        }
    }
    std::vector<sdkhost::AnalyzerHost*> Hosts(const std::shared_ptr<sdkhost::Capture>& capture) {
        std::vector<sdkhost::AnalyzerHost*> hosts;
        for (auto& helper : extra) {
            helper->host->SetCapture(capture);
            hosts.push_back(helper->host.get());
        }
        return hosts;
    }
    AnalyzerUnderTest main;
    std::vector<std::unique_ptr<AnalyzerUnderTest>> extra;
};

sdkhost::CutRule RuleFor(const VornakSettings& settings, U64 pace) {
    sdkhost::CutRule rule;
    rule.restLine = settings.mEnableChannel.mChannelIndex;
    rule.restLevel = Invert(settings.mEnableActiveLevel);
    rule.paceLine = settings.mClockChannel.mChannelIndex;
    rule.paceTransitions = pace;
    return rule;
}

Snapshot OneWorker(AnalyzerUnderTest& configured, const std::shared_ptr<sdkhost::Capture>& capture) {
    configured.host->SetCapture(capture);
    testsupport::RunWorkerToEnd(*configured.host);
    return SnapshotOf(*configured.host);
}

Snapshot InParts(AnalyzerUnderTest& configured, const std::shared_ptr<sdkhost::Capture>& capture,
                 std::size_t helpers, U64 pace) {
    PartedAnalyzers run(configured, helpers);
    run.main.host->SetCapture(capture);
    run.main.host->SetupResults();
    run.main.host->StartWorkers(run.Hosts(capture), RuleFor(configured.Settings(), pace));
    run.main.host->WaitForWorker(0);
    return SnapshotOf(*run.main.host);
}

// Each way of cutting: one helper taking every part in turn, a part per few
// packets, parts of a few edges (every rest a cut), and parts larger than
// the capture.
const std::pair<std::size_t, U64> kCuttings[] = {{1, 1}, {2, 40}, {3, 1}, {5, 7}, {4, 1000000}};

void ExpectPartsMatchOneWorker(AnalyzerUnderTest& configured,
                               const std::shared_ptr<sdkhost::Capture>& capture) {
    const Snapshot one = OneWorker(configured, capture);
    for (const auto& [helpers, pace] : kCuttings) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers, parts of " + std::to_string(pace) + " edges");
        ExpectSame(InParts(configured, capture, helpers, pace), one);
    }
}

struct Shape {
    const char* name;
    SpiMode mode;
    void (*draw)(SpiWaveform&);
};

void ErrorWindows(SpiWaveform& bus) {
    // Error frames left open across rests, closed by a window with no word,
    // by a window with words, and one still open at the end.
    bus.Packet({0x41, 0x00}, {0x00, 0x21});
    bus.ClockEdge().Select().Gap(6).Deselect().Gap(8).ClockEdge();
    bus.Select().Gap(6).Deselect().Gap(8);
    bus.Packet({0x83});
    bus.ClockEdge().Select().Gap(6).Deselect().Gap(8).ClockEdge().Gap(2);
    bus.Packet({0x01, 0x22});
    bus.ClockEdge().Select().Gap(6).Deselect().Gap(8);
}

void CutWords(SpiWaveform& bus) {
    // Words given up as enable leaves, windows of no word, rests of one
    // sample (no cut may fall there), and a window the capture cuts off.
    bus.Select().Gap(2).Word(0x41, 0, 5).Deselect().Gap(1).Select().Gap(2).Word(0x60, 0x12).Deselect().Gap(1);
    bus.Select().Gap(3).Deselect().Gap(1).Select().Gap(3).Deselect().Gap(9);
    bus.Packet({0x60, 0x00, 0x00}, {0x00, 0x01, 0x02});
    bus.Select().Gap(2).Word(0x5A, 0xA5).Word(0x11, 0x22, 9);
}

void Traffic(SpiWaveform& bus) {
    for (U64 p = 0; p < 60; ++p)
        bus.Packet(p % 3 == 0 ? std::vector<U64>{0x41, 0x00} : std::vector<U64>{0x83}, {0x00, p});
}

void LongWindow(SpiWaveform& bus) {
    // A window far longer than a part, between packets: no rest is found
    // for long, and the rest of the capture is framed by one worker alone.
    for (U64 p = 0; p < 5; ++p)
        bus.Packet({0x83});
    bus.Select().Gap(2);
    for (U64 w = 0; w < 400; ++w)
        bus.Word(w & 0xFF, ~w & 0xFF);
    bus.Deselect().Gap(9);
    for (U64 p = 0; p < 5; ++p)
        bus.Packet({0x41, 0x00}, {0x00, p});
}

SpiMode ActiveHigh() {
    SpiMode mode;
    mode.enableActive = BIT_HIGH;
    mode.cpha = 0;
    mode.cpol = BIT_HIGH;
    return mode;
}

TEST(PartedRun, FramesPacketsAndMarkersAreThoseOfOneWorker) {
    const Shape shapes[] = {
        {"idle-clock error windows", SpiMode(), ErrorWindows},
        {"cut words and short rests", SpiMode(), CutWords},
        {"traffic", SpiMode(), Traffic},
        {"traffic, enable active high, mode 3", ActiveHigh(), Traffic},
        {"cut words, enable active high", ActiveHigh(), CutWords},
        {"a window longer than many parts", SpiMode(), LongWindow},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        SpiWaveform bus(shape.mode);
        shape.draw(bus);
        AnalyzerUnderTest configured;
        configured.UseSpi(shape.mode);
        ExpectPartsMatchOneWorker(configured, bus.Build(shape.draw == ErrorWindows ? 0 : 16));
    }
}

TEST(PartedRun, RealCapturesFrameAlikeInParts) {
    const auto files = testsupport::CapturesEndingIn(testsupport::RealCaptures() / "allmodes", ".sr");
    if (files.empty()) GTEST_SKIP() << "no captures in " << testsupport::RealCaptures();
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const testsupport::NamedMode mode = testsupport::ModeFromName(file.filename().string());
        auto capture = vornak::ReadCapture(file.string(), vornak::ReadOptions());
        const testsupport::LineChannels lines = testsupport::MapLines(*capture);
        AnalyzerUnderTest configured;
        testsupport::UseNamedMode(configured.Settings(), lines, mode);
        ExpectPartsMatchOneWorker(configured, capture);
    }
}

// The capture handed over in pieces by another thread while parts are
// framed, an export following the joined results, and transitions freed
// behind the oldest part: the transcript is a quiet run's, and the blocks
// before the last parts are gone.
TEST_F(Concurrency, AFedCaptureFramedInPartsExportsWhatAQuietRunGives) {
    const auto whole = concurrencytest::Traffic(6000);
    const Reference reference = QuietRun(whole);
    const auto live = FedCopyOf(*whole);

    AnalyzerUnderTest configured;
    UseTraffic(configured);
    PartedAnalyzers run(configured, 4);
    run.main.host->SetCapture(live);
    run.main.host->SetupResults();
    sdkhost::ResultsStore& store = sdkhost::Access::Store(*run.main.host->GetResults());
    store.FreeFramesBehindFollowers(true);
    store.ExpectFollower();
    std::thread feeder([&] { Feed(*whole, *live, 200); });
    // Parts of 500 edges, or of 20 where the feed has not caught up.
    sdkhost::CutRule rule = RuleFor(configured.Settings(), 500);
    rule.leastTransitions = 20;
    run.main.host->StartWorkers(run.Hosts(live), rule);
    const std::string file = Path("parted.txt");
    bool exported = false;
    std::thread exporter([&] {
        run.main.host->FollowWorker(true);
        exported = run.main.host->Export(file, Hexadecimal, 0, [](U64, U64) { return false; });
        run.main.host->FollowWorker(false);
    });
    feeder.join();
    run.main.host->WaitForWorker(0);
    exporter.join();

    ASSERT_EQ(run.main.host->GetWorkerState(), sdkhost::WorkerState::EndOfData);
    EXPECT_TRUE(exported);
    EXPECT_EQ(LinesOf(file), reference.transcript);
    EXPECT_GT(live->lines[testsupport::SpiWaveform::kClock].transitions.FirstHeldBlock(), 0u)
        << "no transitions were freed behind the parts";
}

TEST(PartedRun, AStopEndsEveryPart) {
    const auto capture = concurrencytest::Traffic(20000);
    AnalyzerUnderTest configured;
    UseTraffic(configured);
    PartedAnalyzers run(configured, 3);
    run.main.host->SetCapture(capture);
    run.main.host->SetupResults();
    run.main.host->StartWorkers(run.Hosts(capture), RuleFor(configured.Settings(), 50));
    run.main.host->StopWorker();
    EXPECT_TRUE(run.main.host->WaitForWorker(0));
    const sdkhost::WorkerState state = run.main.host->GetWorkerState();
    EXPECT_TRUE(state == sdkhost::WorkerState::Stopped || state == sdkhost::WorkerState::EndOfData);
    for (auto& helper : run.extra)
        EXPECT_NE(helper->host->GetWorkerState(), sdkhost::WorkerState::Running);
}

} // namespace
} // namespace concurrencytest
