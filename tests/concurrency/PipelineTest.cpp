// The whole pipeline at once: a capture handed over piece by piece while
// the worker decodes it, an export and readers of bubbles and tabular text
// that follow the worker, and the frames they have all passed freed as it
// goes. What they write is what a quiet run of the whole capture gives.
#include <atomic>
#include <fstream>
#include <thread>

#include <host/Access.h>

#include "TrafficFixture.h"

namespace concurrencytest {
namespace {

TEST_F(Concurrency, AFedCaptureWithFollowingOutputsGivesWhatAQuietRunGives) {
    const auto whole = Traffic(20000);
    const Reference reference = QuietRun(whole);

    const auto live = FedCopyOf(*whole);

    testsupport::AnalyzerUnderTest busy;
    UseTraffic(busy);
    busy.host->SetCapture(live);
    busy.host->SetupResults();
    sdkhost::ResultsStore& store = sdkhost::Access::Store(*busy.host->GetResults());
    store.FreeFramesBehindFollowers(true);
    store.ExpectFollower();
    store.ExpectFollower();
    std::thread feeder([&] { Feed(*whole, *live, 300); });
    busy.host->StartWorker();

    const std::string file = Path("followed.txt");
    bool exported = false;
    std::thread exporter([&] {
        busy.host->FollowWorker(true);
        exported = busy.host->Export(file, Hexadecimal, 0, [](U64, U64) { return false; });
        busy.host->FollowWorker(false);
    });
    std::vector<std::string> tabular;
    std::thread texts([&] {
        busy.host->FollowWorker(true);
        AnalyzerResults& results = *busy.host->GetResults();
        U64 count = results.GetNumFrames();
        for (U64 i = 0; i < count || (count = results.GetNumFrames()) > i; ++i) {
            std::string line;
            for (const std::string& s : busy.host->FrameTabular(i, Hexadecimal))
                line += s + "|";
            tabular.push_back(line);
        }
        busy.host->FollowWorker(false);
    });
    feeder.join();
    busy.host->WaitForWorker(0);
    exporter.join();
    texts.join();

    ASSERT_EQ(busy.host->GetWorkerState(), sdkhost::WorkerState::EndOfData);
    EXPECT_TRUE(exported);
    EXPECT_EQ(LinesOf(file), reference.transcript);
    ASSERT_EQ(tabular.size(), reference.tabular.size());
    for (std::size_t i = 0; i < tabular.size(); ++i) {
        std::string line;
        for (const std::string& s : reference.tabular[i])
            line += s + "|";
        ASSERT_EQ(tabular[i], line) << "frame " << i;
    }
    EXPECT_GT(store.FirstKeptFrame(), 0u) << "nothing was freed behind the followers";
}

} // namespace
} // namespace concurrencytest
