// The host side: running the worker to its end, stopping it, failures in
// plug-in calls, result strings, and export files with their errors.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <host/AnalyzerHost.h>

#include "FakeAnalyzer.h"
#include "support/TestSupport.h"

namespace sdktest {
namespace {

using sdkhost::WorkerState;

// Exercises an AnalyzerHost wrapped around a FakeAnalyzer whose behaviour the tests supply as
// lambdas: a worker body, a text request, a settings load or a file export. The fixture loads a
// small capture and then sets up the results, since both have to be there before a worker can
// start. A test then calls the host and looks at the worker state, the returned strings, the
// HostError or the file on disk. The export fixtures build on this one, adding a temporary folder
// and switches that their shared lambda reads when it runs.
class HostTest : public ::testing::Test {
  protected:
    HostTest() {
        // Line 0 toggles at 2, 4, 6; line 1 is flat; 10 samples at 1 kHz.
        host.SetCapture(testsupport::MakeCapture(
            {testsupport::MakeLine("A", BIT_LOW, {2, 4, 6}), testsupport::MakeLine("B", BIT_HIGH, {})}, 10,
            1000, 3));
        host.SetupResults();
    }

    // The wait must not return before the worker has ended, or the state read next could still be
    // that of a running one. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    WorkerState RunToEnd() {
        host.StartWorker();
        EXPECT_TRUE(host.WaitForWorker(0));
        return host.GetWorkerState();
    }

    // Must stay above host, which is built from it; members are destroyed in reverse, so the host
    // goes while its analyzer still exists.
    FakeAnalyzer analyzer;
    sdkhost::AnalyzerHost host{analyzer};
};

TEST_F(HostTest, TheCaptureGivesRateAndTrigger) {
    EXPECT_EQ(analyzer.GetSampleRate(), 1000u);
    EXPECT_EQ(analyzer.GetTriggerSample(), 3u);
    host.SetTriggerSample(8);
    host.SetSimulationSampleRate(500);
    EXPECT_EQ(analyzer.GetTriggerSample(), 8u);
    EXPECT_EQ(analyzer.GetSimulationSampleRate(), 500u);
    // Compares addresses: the host has to hand out the analyzer's own objects, not copies.
    EXPECT_EQ(host.GetSettings(), &analyzer.Settings());
    EXPECT_EQ(host.GetResults(), &analyzer.Results());
}

// The worker never returns by itself: walking past the last edge ends it,
// and every run starts again from the beginning of every line.
TEST_F(HostTest, AWorkerEndsAtTheEndOfTheDataAndRunsAfresh) {
    std::vector<U64> firstSamples;
    analyzer.worker = [&](FakeAnalyzer& a) {
        AnalyzerChannelData* line = a.GetAnalyzerChannelData(sdkhost::CaptureChannel(0));
        firstSamples.push_back(line->GetSampleNumber());
        while (true) {
            // Three moves reach 2, 4 and 6. The fourth finds no edge and leaves the lambda by an
            // exception, so the progress stays at 6.
            line->AdvanceToNextEdge();
            a.ReportProgress(line->GetSampleNumber());
        }
    };
    EXPECT_EQ(RunToEnd(), WorkerState::EndOfData);
    EXPECT_EQ(host.GetProgressSample(), 6u);
    EXPECT_EQ(RunToEnd(), WorkerState::EndOfData);
    EXPECT_EQ(firstSamples, (std::vector<U64>{0, 0}));
    EXPECT_EQ(host.GetWorkerError(), "");
}

TEST_F(HostTest, StopEndsAWorkerThatOnlyAsksWhetherToExit) {
    analyzer.worker = [](FakeAnalyzer& a) {
        while (true)
            a.CheckIfThreadShouldExit();
    };
    host.StartWorker();
    // The worker's loop has no end of its own, so it is sure to be running still when the second
    // start is refused.
    EXPECT_THROW(host.StartWorker(), sdkhost::HostError);
    host.StopWorker();
    EXPECT_TRUE(host.WaitForWorker(0));
    EXPECT_EQ(host.GetWorkerState(), WorkerState::Stopped);
}

// KillThread from inside the worker must not wait for itself; the stop then
// reaches a worker that only moves along one line.
TEST_F(HostTest, KillThreadFromTheWorkerStopsItsNextMove) {
    analyzer.worker = [](FakeAnalyzer& a) {
        AnalyzerChannelData* line = a.GetAnalyzerChannelData(sdkhost::CaptureChannel(0));
        a.KillThread();
        line->AdvanceToNextEdge();
    };
    EXPECT_EQ(RunToEnd(), WorkerState::Stopped);
}

// The name becomes part of the test name, so it may hold only letters, digits and underscores.
struct FailureCase {
    const char* name;
    std::function<void(FakeAnalyzer&)> worker;
    std::string message; // contained in the worker error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from HostTest.
class WorkerFailures : public HostTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WorkerFailures, EndTheWorkerWithTheMessageKept) {
    analyzer.worker = GetParam().worker;
    EXPECT_EQ(RunToEnd(), WorkerState::Failed);
    EXPECT_NE(host.GetWorkerError().find(GetParam().message), std::string::npos) << host.GetWorkerError();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WorkerFailures,
    ::testing::Values(
        FailureCase{"Assertion", [](FakeAnalyzer&) { AnalyzerHelpers::Assert("worker gave up"); },
                    "worker gave up"},
        FailureCase{"StandardException", [](FakeAnalyzer&) { throw std::runtime_error("broken"); }, "broken"},
        FailureCase{"UnknownChannel",
                    [](FakeAnalyzer& a) { a.GetAnalyzerChannelData(sdkhost::CaptureChannel(2)); }, "index 2"},
        FailureCase{"UnassignedChannel", [](FakeAnalyzer& a) { a.GetAnalyzerChannelData(UNDEFINED_CHANNEL); },
                    "index 4294967295"}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST(HostMisuse, StartingWithoutCaptureOrResultsIsAnError) {
    FakeAnalyzer analyzer;
    sdkhost::AnalyzerHost host(analyzer);
    EXPECT_EQ(host.GetResults(), nullptr);
    EXPECT_THROW(host.Bubble(0, Channel(0, 0), Hexadecimal), sdkhost::HostError);
    // Each precondition is tested alone: first a capture without results, then results with the
    // capture taken away again.
    host.SetCapture(testsupport::MakeCapture({}, 10));
    EXPECT_THROW(host.StartWorker(), sdkhost::HostError);
    host.SetupResults();
    host.SetCapture(nullptr);
    EXPECT_THROW(host.StartWorker(), sdkhost::HostError);
    EXPECT_TRUE(host.WaitForWorker(0)) << "never started counts as ended";
    // A refused start must leave no trace in the state.
    EXPECT_EQ(host.GetWorkerState(), WorkerState::Idle);
}

TEST_F(HostTest, ResultStringsComeBackPerRequestEachCallOneString) {
    FakeResults& results = analyzer.Results();
    results.bubble = [&results](U64 frame, Channel& channel, DisplayBase base) {
        const std::string f = std::to_string(frame);
        // The pieces of one call are joined into one string. The temporaries behind the c_str
        // pointers live until the call returns.
        results.AddResultString("frame ", f.c_str(), " on ", std::to_string(channel.mChannelIndex).c_str());
        results.AddResultString(base == Decimal ? "decimal" : "other");
        // A null piece still counts as a string, an empty one, which is why three entries are
        // expected and not two.
        results.AddResultString(nullptr);
    };
    EXPECT_EQ(host.Bubble(4, Channel(0, 1), Decimal),
              (std::vector<std::string>{"frame 4 on 1", "decimal", ""}));
    // Still three strings, not six: a request must not carry over what the one before it added.
    EXPECT_EQ(host.Bubble(5, Channel(0, 0), Binary), (std::vector<std::string>{"frame 5 on 0", "other", ""}));
    EXPECT_EQ(host.FrameTabular(9, Hexadecimal), std::vector<std::string>{"frame 9"});
}

// Requests on several threads: each gets the strings of its own request,
// at once where the results allow it, one request at a time otherwise.
TEST_F(HostTest, TextRequestsOnSeveralThreadsKeepTheirOwnStrings) {
    FakeResults& results = analyzer.Results();
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    results.bubble = [&](U64 frame, Channel&, DisplayBase) {
        const int now = inside.fetch_add(1) + 1;
        // Raises the high-water mark without a lock. A failed exchange reloads most, so the loop
        // ends once this thread has stored its count or another has stored one at least as high.
        for (int most = mostInside.load(); now > most && !mostInside.compare_exchange_weak(most, now);) {
        }
        for (int piece = 0; piece < 4; ++piece) {
            results.AddResultString(std::to_string(frame).c_str());
            // Yielding between the pieces invites other threads in, so strings kept in one shared
            // list would come out mixed.
            std::this_thread::yield();
        }
        inside.fetch_sub(1);
    };
    // The one-at-a-time pass has to come first, because the loop turns concurrent requests on and
    // never off again.
    for (const bool concurrent : {false, true}) {
        SCOPED_TRACE(concurrent ? "concurrent requests allowed" : "one request at a time");
        if (concurrent) results.AllowConcurrentTextRequests();
        mostInside = 0;
        std::vector<std::thread> askers;
        std::atomic<int> wrong{0};
        for (U64 t = 0; t < 4; ++t)
            askers.emplace_back([&, t] {
                // Thread t asks for t, t + 4, t + 8 and so on, 500 frames each. No frame is asked
                // for by two threads, so a string from another thread's request cannot pass as the
                // right one.
                for (U64 frame = t; frame < 2000; frame += 4) {
                    const std::string f = std::to_string(frame);
                    if (host.Bubble(frame, Channel(0, 0), Hexadecimal) != std::vector<std::string>(4, f))
                        ++wrong;
                    if (host.FrameTabular(frame, Hexadecimal) != std::vector<std::string>{"frame " + f})
                        ++wrong;
                }
            });
        for (std::thread& t : askers)
            t.join();
        EXPECT_EQ(wrong.load(), 0) << "a request got strings not its own";
        // Overlap is only ruled out here, not demanded of the concurrent pass, where it depends on
        // how the threads are scheduled.
        if (!concurrent) {
            EXPECT_EQ(mostInside.load(), 1) << "requests overlapped";
        }
    }
}

TEST_F(HostTest, PlugInAssertionsBecomeHostErrorsNamingTheMessage) {
    analyzer.Settings().load = [](const char*) { AnalyzerHelpers::Assert("not our settings string"); };
    try {
        host.LoadSettings("x");
        FAIL() << "no error";
    } catch (const sdkhost::HostError& e) {
        EXPECT_STREQ(e.what(), "not our settings string");
    }
    // A failed load must leave the host usable for the next call into the plug-in.
    EXPECT_EQ(host.SaveSettings(), "saved");
    analyzer.Results().bubble = [](U64, Channel&, DisplayBase) { AnalyzerHelpers::Assert("no such frame"); };
    EXPECT_THROW(host.Bubble(0, Channel(0, 0), Hexadecimal), sdkhost::HostError);
}

// An export that writes through the SDK's file helpers.
class ExportTest : public HostTest {
  protected:
    // Runs after the HostTest constructor, so the results already exist. The lambda reads lines
    // and endFile through this when the export runs, so a test can set them at any time before
    // calling Export.
    ExportTest() {
        analyzer.Results().exportFile = [this](const char* path, DisplayBase, U32) {
            void* file = AnalyzerHelpers::StartFile(path);
            for (U64 i = 0; i < lines; ++i) {
                const std::string line = "line " + std::to_string(i) + "\n";
                AnalyzerHelpers::AppendToFile(reinterpret_cast<const U8*>(line.data()),
                                              static_cast<U32>(line.size()), file);
                // Asked after the line is written, so a cancel at i = 1 leaves two lines appended.
                if (analyzer.Results().UpdateExportProgressAndCheckForCancel(i, lines)) {
                    cancelSeen = true;
                    break;
                }
            }
            if (endFile) AnalyzerHelpers::EndFile(file);
        };
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("vornak-sdk-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~ExportTest() override { std::filesystem::remove_all(dir); }

    // A file that cannot be opened reads as an empty string, so a missing export fails the
    // comparison with the expected text.
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    U64 lines = 3;
    bool endFile = true;
    bool cancelSeen = false;
    std::filesystem::path dir;
};

TEST_F(ExportTest, WritesTheFileAndReportsProgress) {
    std::vector<U64> progress;
    const auto path = dir / "out.txt";
    EXPECT_TRUE(host.Export(path.string(), Hexadecimal, 0, [&](U64 done, U64 total) {
        progress.push_back(done);
        EXPECT_EQ(total, 3u);
        return false;
    }));
    EXPECT_EQ(Read(path), "line 0\nline 1\nline 2\n");
    // Progress is the index of the line just written, so it runs from 0 to 2 and never reaches the
    // total of 3.
    EXPECT_EQ(progress, (std::vector<U64>{0, 1, 2}));
    // The callback lives only as long as its export.
    EXPECT_FALSE(analyzer.Results().UpdateExportProgressAndCheckForCancel(0, 1));
}

TEST_F(ExportTest, ACancelAnswersFalseAndStaysCancelled) {
    lines = 10;
    int calls = 0;
    // Only the second call answers true. The lambda breaks there, so calls stays at 2 although ten
    // lines were planned.
    EXPECT_FALSE(
        host.Export((dir / "c.txt").string(), Hexadecimal, 0, [&](U64, U64) { return ++calls == 2; }));
    EXPECT_TRUE(cancelSeen);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(host.Export((dir / "c.txt").string(), Hexadecimal, 0, nullptr)) << "no callback: no cancel";
}

TEST_F(ExportTest, AFileNeverEndedIsStillClosedAndFlushed) {
    endFile = false;
    const auto path = dir / "open.txt";
    // The text is read back right after this returns, so the host has to close a handle left open
    // before Export ends, not later.
    EXPECT_TRUE(host.Export(path.string(), Hexadecimal, 0, nullptr));
    EXPECT_EQ(Read(path), "line 0\nline 1\nline 2\n");
}

struct FileErrorCase {
    const char* name;
    std::string path; // relative to the test folder unless absolute
    std::string reason;
};

void PrintTo(const FileErrorCase& c, std::ostream* os) { *os << c.name; }

class ExportFileErrors : public ExportTest, public ::testing::WithParamInterface<FileErrorCase> {};

TEST_P(ExportFileErrors, AreReportedWithPathAndReason) {
    const FileErrorCase& c = GetParam();
    // Writes to this Linux device fail as if the disk were full; systems without it have no such
    // case to run.
    if (c.path == "/dev/full" && !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // At 7 to 12 bytes a line this comes to about 2.3 MB, so the write error turns up while lines
    // are still being appended.
    lines = 200000; // more than the write buffer holds
    const std::string path = c.path.front() == '/' ? c.path : (dir / c.path).string();
    try {
        host.Export(path, Hexadecimal, 0, nullptr);
        FAIL() << "the failure passed silently";
    } catch (const sdkhost::HostError& e) {
        // The message carries the full path passed to Export, so relative cases show the test
        // folder too.
        EXPECT_EQ(std::string(e.what()), "cannot write " + path + ": " + c.reason);
    }
    // The next export starts clean.
    lines = 1;
    EXPECT_TRUE(host.Export((dir / "fine.txt").string(), Hexadecimal, 0, nullptr));
}

// The full disk fails on writing, the other two on opening the file; all must end in the same form
// of message.
INSTANTIATE_TEST_SUITE_P(
    Causes, ExportFileErrors,
    ::testing::Values(FileErrorCase{"DiskFull", "/dev/full", "No space left on device"},
                      FileErrorCase{"MissingFolder", "no/such/folder/x.txt", "No such file or directory"},
                      FileErrorCase{"FolderAsFile", ".", "Is a directory"}),
    [](const ::testing::TestParamInfo<FileErrorCase>& p) { return std::string(p.param.name); });

TEST(FileHandles, NullAndFailedHandlesAreSafe) {
    const U8 byte = 'x';
    AnalyzerHelpers::AppendToFile(&byte, 1, nullptr);
    AnalyzerHelpers::EndFile(nullptr);
    // A failed open still gives a handle that is not null, so a plug-in that never checks it can
    // go on to append and end.
    void* failed = AnalyzerHelpers::StartFile("/no/such/folder/file");
    ASSERT_NE(failed, nullptr);
    AnalyzerHelpers::AppendToFile(&byte, 1, failed);
    AnalyzerHelpers::EndFile(failed);
}

} // namespace
} // namespace sdktest
