// Ending a run from outside: the host stopping the worker in the middle
// (KillThread), and the analyzer destroyed while its worker runs, in process
// and through the plug-in's own DestroyAnalyzer.
#include <thread>

#include "TrafficFixture.h"
#include "host/cli/SettingsOptions.h"
#include "host/session/PluginLoader.h"

namespace concurrencytest {
namespace {

// The first test doubles the packet count from here up to kMostPackets, so it tries 20000, 40000,
// 80000 and 160000 packets. A fast machine may finish the short captures before the stop arrives;
// the longer ones give it more to decode.
constexpr std::size_t kFirstPackets = 20000;
constexpr std::size_t kMostPackets = 160000;
// Long enough that the worker is still walking when the analyzer goes.
constexpr std::size_t kLongRun = 40000;
const std::string kPlugin = std::string(VORNAK_BIN_DIR) + "/libvornak.so";

// Until the worker has committed a frame, or ended by itself.
void WaitForFirstFrame(sdkhost::AnalyzerHost& host) {
    // The results must already be set up and the worker started. The state check ends the wait
    // when the worker finishes or fails without a frame; with the count alone this loop would then
    // spin forever.
    while (host.GetResults()->GetNumFrames() == 0 && host.GetWorkerState() == sdkhost::WorkerState::Running)
        std::this_thread::yield();
}

// The size test comes first and short-circuits, so the copied range cannot run past the end of
// `whole`. An empty `part` counts as a prefix, which is why the caller checks separately that some
// frames were kept.
bool IsPrefix(const std::vector<Frame>& part, const std::vector<Frame>& whole) {
    return part.size() <= whole.size() &&
           SameFrames(part,
                      std::vector<Frame>(whole.begin(), whole.begin() + static_cast<long>(part.size())));
}

// Stops a run after its first frame, then compares what is left with a full run of the same
// capture on a second analyzer. The stopped host is run again afterwards to show that nothing of
// the broken run remains.
TEST_F(Concurrency, StoppingTheWorkerMidRunKeepsWholeFramesAndTheNextRunStartsAfresh) {
    for (std::size_t packets = kFirstPackets; packets <= kMostPackets; packets *= 2) {
        const auto capture = Traffic(packets);
        testsupport::AnalyzerUnderTest underTest;
        UseTraffic(underTest);
        underTest.host->SetCapture(capture);
        underTest.host->SetupResults();
        underTest.host->StartWorker();
        WaitForFirstFrame(*underTest.host);
        underTest.host->StopWorker();
        // KillThread joins: the worker has ended when it returns.
        const sdkhost::WorkerState state = underTest.host->GetWorkerState();
        // A run that reached the end says nothing about stopping, so it is dropped and the next
        // round uses twice as many packets.
        if (state == sdkhost::WorkerState::EndOfData) continue; // it was done before the stop; longer
        ASSERT_EQ(state, sdkhost::WorkerState::Stopped);
        ASSERT_TRUE(underTest.host->WaitForWorker(0));

        const std::vector<Frame> stopped = testsupport::CommittedFrames(*underTest.host->GetResults());
        testsupport::AnalyzerUnderTest quiet;
        UseTraffic(quiet);
        quiet.host->SetCapture(capture);
        testsupport::RunWorkerToEnd(*quiet.host);
        const std::vector<Frame> whole = testsupport::CommittedFrames(*quiet.host->GetResults());
        EXPECT_GT(stopped.size(), 0u);
        // Strictly fewer frames than the full run proves that the stop cut the decoding short;
        // equal counts would make the prefix check below a plain comparison of two complete runs.
        EXPECT_LT(stopped.size(), whole.size());
        EXPECT_TRUE(IsPrefix(stopped, whole));

        // The same host keeps its capture and settings. Frames left over from the stopped run
        // would make this result longer than `whole`, or shift it.
        testsupport::RunWorkerToEnd(*underTest.host);
        EXPECT_TRUE(SameFrames(testsupport::CommittedFrames(*underTest.host->GetResults()), whole));
        // One interrupted run is enough. FAIL below is reached only when all four sizes ended
        // before the stop.
        return;
    }
    FAIL() << "every run ended before it could be stopped";
}

// Also with a reader asking for bubbles until the stop: the reader's
// requests and the stop do not get in each other's way.
TEST_F(Concurrency, StoppingTheWorkerWhileAReaderAsksForBubbles) {
    const auto capture = Traffic(kFirstPackets);
    testsupport::AnalyzerUnderTest underTest;
    UseTraffic(underTest);
    underTest.host->SetCapture(capture);
    underTest.host->SetupResults();
    std::atomic<bool> stopped{false};
    // The reader starts before the worker, so SetupResults has to come first: the lambda
    // dereferences the results at once.
    std::thread reader([&] {
        const Channel mosi = underTest.Settings().mMosiChannel;
        for (U64 i = 0; !stopped.load(); ++i) {
            const U64 count = underTest.host->GetResults()->GetNumFrames();
            // Nothing may be committed yet, and `i % count` would then divide by zero. With a
            // nonzero count the index stays below it: request 7 with 3 frames asks for frame 1.
            if (count != 0) {
                EXPECT_FALSE(underTest.host->Bubble(i % count, mosi, Hexadecimal).empty());
            }
        }
    });
    underTest.host->StartWorker();
    WaitForFirstFrame(*underTest.host);
    underTest.host->StopWorker();
    // Set after StopWorker returns, so that the reader goes on asking while the stop is in
    // progress. The join must follow, since the reader uses locals of this test.
    stopped = true;
    reader.join();
    // Stopped and EndOfData are both accepted, because the worker may finish before the stop
    // reaches it.
    EXPECT_NE(underTest.host->GetWorkerState(), sdkhost::WorkerState::Failed);
}

// Which of the two objects is destroyed first while the worker runs; each parameterised test below
// is run once for both orders.
enum class Order { HostFirst, AnalyzerFirst };

class DestroyedWhileRunning : public Concurrency, public ::testing::WithParamInterface<Order> {};

TEST_P(DestroyedWhileRunning, InProcessTheDestructorStopsTheWorkerFirst) {
    auto analyzer = std::make_unique<Vornak>();
    auto host = std::make_unique<sdkhost::AnalyzerHost>(*analyzer);
    testsupport::SpiMode mode;
    mode.halfPeriod = 2;
    VornakSettings& settings = *static_cast<VornakSettings*>(host->GetSettings());
    settings.mMosiChannel = sdkhost::CaptureChannel(0);
    settings.mMisoChannel = sdkhost::CaptureChannel(1);
    settings.mClockChannel = sdkhost::CaptureChannel(2);
    settings.mEnableChannel = sdkhost::CaptureChannel(3);
    host->SetCapture(Traffic(kLongRun));
    host->SetupResults();
    host->StartWorker();
    WaitForFirstFrame(*host);
    // The precondition of the test: had the worker ended by now, destroying the analyzer would
    // show nothing about stopping it.
    EXPECT_EQ(host->GetWorkerState(), sdkhost::WorkerState::Running);
    // With HostFirst the host goes here and the later reset acts on an empty pointer, which does
    // nothing. With AnalyzerFirst the host outlives the analyzer it was built on.
    if (GetParam() == Order::HostFirst) host.reset();
    analyzer.reset(); // the worker is still walking the capture here
    host.reset();
}

TEST_P(DestroyedWhileRunning, ThroughThePluginDestroyAnalyzerStopsTheWorkerFirst) {
    // Declared before the analyzer and the host, so it is destroyed after them even when an
    // assertion leaves the test early.
    vornak::Plugin plugin(kPlugin);
    vornak::Plugin::AnalyzerPtr analyzer = plugin.Create();
    auto host = std::make_unique<sdkhost::AnalyzerHost>(*analyzer);
    const auto capture = Traffic(kLongRun);
    host->SetCapture(capture);
    vornak::SettingsOptions options;
    // The channel is the numeric value of the SPI line; the string passed with it is ignored.
    options.Apply(*host, [](vornak::SpiLine line, const std::string&) {
        return sdkhost::CaptureChannel(static_cast<U32>(line));
    });
    host->SetupResults();
    host->StartWorker();
    WaitForFirstFrame(*host);
    EXPECT_EQ(host->GetWorkerState(), sdkhost::WorkerState::Running);
    if (GetParam() == Order::HostFirst) host.reset();
    analyzer.reset();
    host.reset();
}

INSTANTIATE_TEST_SUITE_P(Orders, DestroyedWhileRunning,
                         ::testing::Values(Order::HostFirst, Order::AnalyzerFirst),
                         [](const ::testing::TestParamInfo<Order>& order) {
                             return order.param == Order::HostFirst ? "HostFirst" : "AnalyzerFirst";
                         });

} // namespace
} // namespace concurrencytest
