// vornak view as main() runs it: a report of a bundled example, the decode
// options applied to it, and refusals that leave nothing behind.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PageData.h"
#include "host/cli/Commands.h"
#include "host/cli/ExitStatus.h"
#include "host/io/Errors.h"
#include "support/InProcess.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Runs the view command on a copy of one capture and judges it by exit status, message text and
// the files left in the test's own directory. View hands the arguments to the command together
// with the plug-in from the build directory, PageDataOf reads the JSON out of the written report,
// and Files lists the directory so that stray output shows up.
const std::string kPlugin = std::string(VORNAK_BIN_DIR) + "/libvornak.so";
const fs::path kExample = fs::path(VORNAK_SOURCE_DIR) / "examples" / "trf7970a-iso14443a-reqa.sr";

using Outcome = testsupport::InProcessOutcome;

class ViewCommand : public testing::Test {
  protected:
    void SetUp() override {
        // The directory bears the test's name, so tests running at the same time keep apart; what
        // an aborted run left in it is removed first. The tests pass the copy, so a case that
        // names the input as its output cannot reach the bundled example.
        dir = fs::path(testing::TempDir()) /
              ("vornak_view_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        capture = dir / "bus.sr";
        fs::copy_file(kExample, capture);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome View(std::vector<std::string> args) {
        return testsupport::RunInProcess(AddViewCommand, "view", std::move(args), kPlugin);
    }

    nlohmann::json PageDataOf(const fs::path& report) {
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        return view::PageData(text.str());
    }

    std::vector<std::string> Files() const { return testsupport::FileNames(dir); }

    fs::path dir;
    fs::path capture;
};

TEST_F(ViewCommand, WritesTheReportOfABundledExample) {
    const fs::path report = dir / "report.html";
    const Outcome o = View({capture.string(), "-o", report.string()});
    ASSERT_EQ(o.status, 0) << o.message;
    const nlohmann::json page = PageDataOf(report);
    EXPECT_EQ(page["summary"]["frames"], 35);
    EXPECT_EQ(page["summary"]["errorFrames"], 1);
    EXPECT_EQ(page["summary"]["sampleRate"], 24000000);
    EXPECT_EQ(page["transcript"]["format"], "transcript");
    // 18 rows for 35 frames, since a row can stand for several frames, such as an address and its
    // data.
    EXPECT_EQ(page["transcript"]["heads"]["time"].size(), 18u);
    EXPECT_EQ(page["lanes"].size(), 4u);
    // REQA and its ATQA.
    EXPECT_EQ(page["summary"]["rfFrames"], 2);
    EXPECT_EQ(page["rf"]["start"]["n"], 2);
    EXPECT_EQ(Files(), (std::vector<std::string>{"bus.sr", "report.html"}));
}

TEST_F(ViewCommand, TakesTheDecodeOptions) {
    const fs::path report = dir / "report.html";
    ASSERT_EQ(View({capture.string(), "-o", report.string(), "--base", "dec", "--trigger", "24000", "--miso",
                    "none"})
                  .status,
              0);
    const nlohmann::json page = PageDataOf(report);
    EXPECT_EQ(page["summary"]["trigger"], 24000);
    // Without MISO the export is the CSV, and only MOSI carries bubbles.
    EXPECT_EQ(page["transcript"]["format"], "csv");
    EXPECT_EQ(page["lanes"].size(), 3u);
    ASSERT_EQ(page["frames"]["bubbles"].size(), 1u);
    // The first frame's MOSI word, 0x83, in decimal.
    const auto& strings = page["strings"];
    // The string is looked for anywhere in the page's table, so its index there does not matter; 8
    // * 16 + 3 = 131.
    EXPECT_NE(std::find(strings.begin(), strings.end(), "131"), strings.end());
}

TEST_F(ViewCommand, RefusesOrFailsWithoutLeavingAnything) {
    // A directory standing where the report should go; it is also why each case expects two names
    // afterwards.
    fs::create_directory(dir / "taken");
    const std::string in = capture.string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* reason;
    };
    // Bad arguments and unusable input give kExitBadInput, an output that cannot be written
    // kExitWriteFailure. The second case spells the input's path differently, so the comparison
    // must be of files, not of strings. On Linux /dev/full opens and then refuses each write, and
    // 70000 is past the highest port, 65535.
    const Case cases[] = {
        {{in, "-o", in}, kExitBadInput, "same file as the input"},
        {{in, "-o", (dir / "." / "bus.sr").string()}, kExitBadInput, "same file as the input"},
        {{(dir / "missing.sr").string(), "-o", (dir / "r.html").string()}, kExitBadInput, "missing.sr"},
        {{in, "-o", (dir / "no" / "such" / "r.html").string()},
         kExitWriteFailure,
         "No such file or directory"},
        {{in, "-o", (dir / "taken").string()}, kExitWriteFailure, "Is a directory"},
        {{in, "-o", "/dev/full"}, kExitWriteFailure, "No space left on device"},
        {{in, "-o", (dir / "r.html").string(), "--clock", "nosuchline"}, kExitBadInput, "nosuchline"},
        // A file or a server, never both, and one of them.
        {{in, "-o", (dir / "r.html").string(), "--serve"}, kExitBadInput, "excludes"},
        {{in, "-o", (dir / "r.html").string(), "--port", "8080"}, kExitBadInput, "--port requires --serve"},
        {{in, "--format", "sr"}, kExitBadInput, "--output (or --serve) is required"},
        {{in, "--serve", "--port", "70000"}, kExitBadInput, "70000"},
    };
    for (const Case& c : cases) {
        const Outcome o = View(c.args);
        // Reads args[1] and args[2] for the message, so a case needs at least three arguments.
        EXPECT_EQ(o.status, c.status) << c.args[1] << " " << c.args[2] << ": " << o.message;
        EXPECT_NE(o.message.find(c.reason), std::string::npos) << o.message;
        EXPECT_EQ(Files(), (std::vector<std::string>{"bus.sr", "taken"})) << c.args[2];
    }
}

} // namespace
} // namespace vornak
