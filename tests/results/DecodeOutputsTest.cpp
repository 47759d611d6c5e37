// The decode command's outputs from the results: where they go, what the
// bubble and tabular files hold, and every way an output can fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "ResultsFixture.h"
#include "host/cli/ExitStatus.h"
#include "host/cli/OutputOptions.h"
#include "host/io/Errors.h"
#include "host/session/DecodeOutputs.h"
#include "host/session/DecodePlan.h"
#include "support/StopAtLook.h"

namespace resultstest {
namespace {

namespace fs = std::filesystem;

using testsupport::StandardOutputOf;

// Runs and returns the exit status it throws, 0 when it returns.
int StatusOf(const std::function<void()>& run, std::string* message = nullptr) {
    // Catches CommandError alone, so an exception of another type reaches the test and fails it.
    // The message is filled just when one is thrown and otherwise keeps what the caller put there.
    try {
        run();
    } catch (const vornak::CommandError& e) {
        if (message != nullptr) *message = e.what();
        return vornak::ExitStatusOf(e);
    }
    return 0;
}

using Paths = std::map<vornak::Output, std::string>;

// Each test starts with four frames, a write of two bytes, an error frame and a command, and with
// an empty folder for its output files.
class DecodeOutputs : public ResultsTest {
  protected:
    DecodeOutputs() : mFolder(fs::path(::testing::TempDir()) / "results_outputs") {
        // A run that ended early may have left files here, and Leftovers would count them.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        AddPacket({{300, 0x01, 0x11}, {420, 0x21, 0x22}});
        AddErrorFrame(2400, 2800);
        AddPacket({{4800, 0x8F, 0x33}});
    }
    ~DecodeOutputs() override { fs::remove_all(mFolder); }
    std::string In(const std::string& name) const { return (mFolder / name).string(); }
    // The outputs asked for, as decode asks for them: without any (and no
    // output of another kind), the export on standard output.
    void Write(const Paths& paths, const vornak::OutputOptions& options = {}, bool otherOutputs = false,
               const vornak::StopToken& stop = vornak::NeverStop()) {
        // Asks first, then checks for clashes, then writes: RefuseClashes has to see the whole set
        // of paths, the default included, before anything is written. The input capture is just a
        // name in the folder; no such file is made.
        vornak::DecodePlan plan;
        for (const auto& [output, path] : paths)
            plan.Ask(output, path);
        if (plan.Empty() && !otherOutputs) plan.Ask(vornak::Output::Export, "-");
        plan.RefuseClashes({{In("capture.sr"), "input capture"}});
        plan.Write(Host(), options, stop, [](const Channel&) { return std::string("CLOCK"); });
    }
    // What is left in the folder besides the names given.
    std::vector<std::string> Leftovers() const {
        // Searches subfolders as well and skips the folders themselves, so the locked folder of a
        // later test does not count as a leftover.
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(mFolder))
            if (!entry.is_directory()) names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path mFolder;
};

TEST_F(DecodeOutputs, WithoutOutputsTheExportGoesToStandardOutput) {
    const std::string expected = Export();
    EXPECT_EQ(StandardOutputOf([&] { Write({}); }), expected);
    EXPECT_EQ(expected.substr(0, 7), "[0000] ");
}

TEST_F(DecodeOutputs, OneDataLineMakesTheDefaultOutputCsv) {
    Assign(false, true);
    AddPacket({{0, 0x00, 0x05}});
    EXPECT_EQ(StandardOutputOf([&] { Write({}); }).substr(0, 29), "Time [s],Packet ID,MOSI,MISO\n");
}

TEST_F(DecodeOutputs, OtherOutputsOfTheCommandSilenceTheDefault) {
    EXPECT_EQ(StandardOutputOf([&] { Write({}, {}, true); }), "");
}

TEST_F(DecodeOutputs, ExportFileGetsTheExportWholeAndNoStagingFileStays) {
    const Paths paths = {{vornak::Output::Export, In("out.txt")}};
    std::ofstream(In("out.txt")) << "an older, longer file that must go entirely\n";
    EXPECT_EQ(StandardOutputOf([&] { Write(paths); }), "");
    // The old text must be gone to its last byte, so the file is compared whole and not by its
    // start.
    EXPECT_EQ(ReadFile(In("out.txt")), Export());
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"out.txt"});
}

TEST_F(DecodeOutputs, BubblesAreJsonLinesPerFrameMosiThenMiso) {
    Write({{vornak::Output::Bubbles, In("bubbles.jsonl")}});
    ExpectGolden(ReadFile(In("bubbles.jsonl")), "bubbles.jsonl");
}

TEST_F(DecodeOutputs, BubblesSkipAnUnassignedLineAndFollowTheBase) {
    // Assign starts the capture over: the expected text has one line, for frame 0, and none of the
    // constructor's four frames. The packet is therefore added after it.
    Assign(false, true);
    AddPacket({{0, 0x00, 0x05}});
    vornak::OutputOptions options;
    options.base = Decimal;
    Write({{vornak::Output::Bubbles, In("bubbles.jsonl")}}, options);
    EXPECT_EQ(ReadFile(In("bubbles.jsonl")),
              "{\"frame\":0,\"channel\":\"MISO\",\"strings\":[\"5\",\"0x05-Ignored\"]}\n");
}

TEST_F(DecodeOutputs, TabularHasOneLinePerFrame) {
    Write({{vornak::Output::Tabular, In("table.txt")}});
    // The third line is the error frame, shown with both words zero, as tabular text does not mark
    // errors.
    EXPECT_EQ(ReadFile(In("table.txt")), "MOSI: 0x01;  MISO: 0x11\nMOSI: 0x21;  MISO: 0x22\nMOSI: 0x00;  "
                                         "MISO: 0x00\nMOSI: 0x8F;  MISO: 0x33\n");
}

TEST_F(DecodeOutputs, TriggerOptionMovesTimeZero) {
    vornak::OutputOptions options;
    options.trigger = 4800;
    // Comes before the write, as times are counted from the trigger. The first frame is at sample
    // 300, so it shows (300 - 4800) / 24,000,000 = -0.0001875 s.
    vornak::ApplyTrigger(Host(), options.trigger);
    const std::string text = StandardOutputOf([&] { Write({}, options); });
    EXPECT_EQ(text.substr(0, 21), "[0000]  -0.0001875000");
}

struct ClashCase {
    const char* name;
    vornak::Output first;
    std::optional<vornak::Output> second; // none: the first against the input
    const char* firstPath;
    const char* secondPath;
};

class OutputClash : public DecodeOutputs, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(OutputClash, IsRefusedBeforeAnythingIsWritten) {
    const ClashCase& c = GetParam();
    // A path starting with a dash is passed on as it stands, for standard output; others are
    // placed in the test's folder.
    Paths paths = {{c.first, c.firstPath[0] == '-' ? c.firstPath : In(c.firstPath)}};
    if (c.second) paths[*c.second] = c.secondPath[0] == '-' ? c.secondPath : In(c.secondPath);
    std::string message;
    EXPECT_EQ(StatusOf([&] { Write(paths); }, &message), vornak::kExitBadInput);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(Leftovers().empty());
}

// SameFileByAnotherPath climbs out of the folder and back in by its name, results_outputs, so a
// comparison of the texts alone would miss the clash. The name has to match the one in the
// fixture's constructor.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputClash,
    ::testing::Values(
        ClashCase{"ExportIsTheInput", vornak::Output::Export, std::nullopt, "capture.sr", ""},
        ClashCase{"BubblesAreTheInput", vornak::Output::Bubbles, std::nullopt, "capture.sr", ""},
        ClashCase{"SameFileTwice", vornak::Output::Export, vornak::Output::Tabular, "a.txt", "a.txt"},
        ClashCase{"SameFileByAnotherPath", vornak::Output::Export, vornak::Output::Bubbles, "a.txt",
                  "./../results_outputs/a.txt"},
        ClashCase{"StandardOutputTwice", vornak::Output::Export, vornak::Output::Bubbles, "-", "-"}),
    [](const auto& param) { return std::string(param.param.name); });

struct FailureCase {
    const char* name;
    const char* path;
    const char* reason;
};

class UnwritableOutput : public DecodeOutputs, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UnwritableOutput, FailsWithTheReasonAndLeavesNoFile) {
    const FailureCase& c = GetParam();
    const std::string path = c.path[0] == '/' ? c.path : In(c.path);
    // Matched by the case's name, so renaming it in the list below would leave out this setup, and
    // the output would fail for a missing folder instead.
    if (std::string(c.name) == "NoPermission") {
        // Root may write anywhere; the mode bits stop everyone else.
        if (geteuid() == 0) GTEST_SKIP() << "running as root";
        fs::create_directory(In("locked"));
        // Without the write bit no file can be made in the folder; read and execute stay so that
        // Leftovers can still list it.
        fs::permissions(In("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Each kind is tried by itself, since they share the path and together would be refused as a
    // clash.
    for (const vornak::Output output :
         {vornak::Output::Export, vornak::Output::Bubbles, vornak::Output::Tabular}) {
        std::string message;
        EXPECT_EQ(StatusOf([&] { Write({{output, path}}); }, &message), vornak::kExitWriteFailure);
        EXPECT_EQ(message, "cannot write " + path + ": " + c.reason);
        EXPECT_TRUE(Leftovers().empty());
    }
    // An output renamed over its target, or removed after a failure, would destroy the device
    // node; it must still be a character device.
    struct stat info {};
    if (std::string(c.path) == "/dev/full") {
        EXPECT_TRUE(stat(c.path, &info) == 0 && S_ISCHR(info.st_mode));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    ::testing::Values(FailureCase{"MissingFolder", "no/such/folder/out.txt", "No such file or directory"},
                      FailureCase{"FullDisk", "/dev/full", "No space left on device"},
                      FailureCase{"NoPermission", "locked/out.txt", "Permission denied"},
                      // Not even root may make files there.
                      FailureCase{"NoFilesAllowed", "/proc/vornak-out.txt", "No such file or directory"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DecodeOutputs, FullStandardOutputIsAnErrorToo) {
    // Keeps the real standard output to be put back; the check on full comes before the swap, so a
    // failed open leaves standard output as it was.
    const int saved = dup(STDOUT_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    close(full);
    std::string message;
    const int status = StatusOf([&] { Write({}); }, &message);
    // Puts standard output back before the expectations, whose failures GoogleTest prints there.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(status, vornak::kExitWriteFailure);
    EXPECT_EQ(message, "cannot write standard output: No space left on device");
}

// Cut short, a run replaces no file; standard output, written as it comes,
// keeps the whole lines written so far.
TEST_F(DecodeOutputs, CtrlCKeepsWholeLinesAndEndsWithStatus130) {
    const std::string whole = Export();
    // One look at the flag per export step: packet start, the write with its
    // data byte, next packet, packet start, then the error frame's line.
    const testsupport::StopAtLook stop(5);
    int status = 0;
    const std::string part =
        StandardOutputOf([&] { status = StatusOf([&] { Write({}, {}, false, stop); }); });
    EXPECT_EQ(status, vornak::kExitInterrupted);
    // The inner find gives the end of the first line and the outer one that of the second, so the
    // write and its data byte are kept; the error line, due at the fifth look, is not.
    EXPECT_EQ(part, whole.substr(0, whole.find('\n', whole.find('\n') + 1) + 1));

    const testsupport::StopAtLook again(5);
    EXPECT_EQ(StatusOf([&] {
                  Write({{vornak::Output::Export, In("out.txt")}}, {}, false, again);
              }),
              vornak::kExitInterrupted);
    EXPECT_TRUE(Leftovers().empty()) << "a file or its staging file was left by a run cut short";
}

TEST_F(DecodeOutputs, CtrlCDuringBubblesStopsAfterAWholeFrame) {
    // The second look comes between frame 0 and frame 1, so frame 0 is written and frame 1 is not.
    const testsupport::StopAtLook stop(2);
    int status = 0;
    const std::string part = StandardOutputOf([&] {
        status = StatusOf([&] { Write({{vornak::Output::Bubbles, "-"}}, {}, false, stop); });
    });
    EXPECT_EQ(status, vornak::kExitInterrupted);
    EXPECT_EQ(part.substr(0, 11), "{\"frame\":0,");
    EXPECT_EQ(part.find("\"frame\":1"), std::string::npos);
    EXPECT_EQ(part.back(), '\n');
}

TEST(OutputOptions, ParseFromTheCommandLine) {
    CLI::App app;
    vornak::OutputOptions options;
    std::map<vornak::Output, std::string> paths;
    vornak::AddPlanOptions(app, paths);
    vornak::AddOutputOptions(app, options);
    // The false says that the text does not start with a program name.
    app.parse("--export x.txt --trigger 12 --base ASCII --rf r.jsonl", false);
    EXPECT_EQ(options.base, ASCII);
    EXPECT_EQ(options.trigger, std::optional<U64>(12));
    EXPECT_EQ(paths[vornak::Output::Export], "x.txt");
    EXPECT_EQ(paths[vornak::Output::Rf], "r.jsonl");
    EXPECT_THROW(app.parse("--base oct", false), CLI::ValidationError);
}

} // namespace
} // namespace resultstest
