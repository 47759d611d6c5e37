// vornak simulate as a user runs it: what it writes, and how it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <SdkTypes.h>
#include <nlohmann/json.hpp>

#include "support/Command.h"
#include "support/Files.h"

namespace simtest {
namespace {

using testsupport::CommandResult;
using testsupport::RunVornak;

// Each test gets its own folder, named after the test, so names such as sim.vcd can repeat between
// tests without one reading another's output.
class SimulateCommand : public ::testing::Test {
  protected:
    SimulateCommand() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mDir = std::filesystem::path(::testing::TempDir()) / (std::string("vornak-simulate-") + info->name());
        // A run that was killed leaves its folder behind; without this an existence check could
        // pass on a stale file.
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
    }
    ~SimulateCommand() override {
        std::error_code ignored;
        std::filesystem::remove_all(mDir, ignored);
    }
    std::string File(const std::string& name) const { return (mDir / name).string(); }

    std::filesystem::path mDir;
};

TEST_F(SimulateCommand, WritesBothFormatsWithTheLinesNamed) {
    for (const char* name : {"sim.vcd", "sim.sr"}) {
        const CommandResult r = RunVornak("simulate --samples 5000 -o " + File(name));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output,
                  "wrote " + File(name) + ": 5000 samples at 10 MHz; MOSI 0, MISO 1, CLOCK 2, ENABLE 3\n");
        EXPECT_TRUE(std::filesystem::exists(File(name)));
    }
    // VCD is text, so its lines can be looked up; sim.sr is only held to exist. Identifiers start
    // at '!' for channel 0, and the timescale is one sample period: 1 s / 10,000,000 = 100 ns.
    const std::string vcd = testsupport::ReadFile(File("sim.vcd"));
    for (const char* var : {"$var wire 1 ! MOSI $end", "$var wire 1 \" MISO $end", "$var wire 1 # CLOCK $end",
                            "$var wire 1 $ ENABLE $end", "$timescale 100 ns $end"})
        EXPECT_NE(vcd.find(var), std::string::npos) << var;
    // The closing time stamp is the sample count: samples 0 to 4999 end at 5000.
    EXPECT_EQ(vcd.substr(vcd.size() - 6), "#5000\n");
}

TEST_F(SimulateCommand, ChannelOptionsPlaceAndDropLines) {
    const CommandResult r =
        RunVornak("simulate --samples 2000 --mosi none --miso 3 --clock 0 --enable 5 --rate 1000000 -o " +
                  File("sim.vcd"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("at 1 MHz; CLOCK 0, MISO 3, ENABLE 5"), std::string::npos) << r.output;
    const std::string vcd = testsupport::ReadFile(File("sim.vcd"));
    EXPECT_NE(vcd.find("$timescale 1 us $end"), std::string::npos);
    // The identifier follows the channel, not the order of the lines written: '!' plus 3 is '$',
    // while a second line counted in order would get '"'.
    EXPECT_NE(vcd.find("$var wire 1 $ MISO $end"), std::string::npos) << vcd.substr(0, 400);
    EXPECT_EQ(vcd.find("MOSI"), std::string::npos);
}

TEST_F(SimulateCommand, RefusalsLeaveTheOldFile) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    // Rows change one setting and lean on defaults for the rest: --mosi 1 clashes because MISO
    // already sits on channel 1.
    const Case cases[] = {
        {"--mosi none --miso none", 2, "Please select at least one input for either MISO or MOSI."},
        {"--mosi 1", 2, "Please select different channels for each input."},
        {"--clock none", 2, "--clock"},
        {"--clock 8", 2, "0 to 7"},
        {"--enable left", 2, "--enable left"},
        {"--rate 5000", 2, "10000"},
        {"--bits 65", 2, "--bits 65"},
        {"--samples 0", 2, "--samples"},
    };
    const std::string path = File("sim.vcd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Written afresh for each row, so damage done by one cannot fail the next. The temporary
        // stream closes with the statement, before the command runs.
        std::ofstream(path) << "old";
        const CommandResult r = RunVornak(std::string("simulate ") + c.args + " -o " + path);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(testsupport::ReadFile(path), "old");
    }
}

TEST_F(SimulateCommand, OutputsThatCannotBeWritten) {
    const CommandResult format = RunVornak("simulate -o " + File("sim.txt"));
    EXPECT_EQ(format.status, 2) << format.output;
    EXPECT_NE(format.output.find(".vcd"), std::string::npos) << format.output;
    EXPECT_FALSE(std::filesystem::exists(File("sim.txt")));

    // The extension is accepted here, so the run gets as far as opening the file: status 1,
    // against 2 for refused arguments.
    const CommandResult folder = RunVornak("simulate -o " + File("missing/sim.sr"));
    EXPECT_EQ(folder.status, 1) << folder.output;
    EXPECT_NE(folder.output.find(File("missing/sim.sr")), std::string::npos) << folder.output;
    EXPECT_NE(folder.output.find("No such file or directory"), std::string::npos) << folder.output;
}

// The same settings given to both commands read the counting words back:
// three frames per enable window, or all four words without enable.
TEST_F(SimulateCommand, DecodeReadsTheSimulationBack) {
    struct Case {
        const char* settings;
        const char* file;
        U64 perTransaction;
        U64 mask;
    };
    const Case cases[] = {
        {"", "sim.vcd", 3, 0xFF},
        {"--mode 2 --lsb-first --bits 16 --enable-active-high", "sim.sr", 3, 0xFFFF},
        {"--mode 0 --bits 1 --enable none", "sim.vcd", 4, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const std::string path = File(c.file);
        const CommandResult made =
            RunVornak("simulate --samples 20000 " + std::string(c.settings) + " -o " + path);
        ASSERT_EQ(made.status, 0) << made.output;
        const CommandResult decoded = RunVornak("decode " + path + " " + c.settings + " --frames -");
        ASSERT_EQ(decoded.status, 0) << decoded.output;
        std::istringstream lines(decoded.output);
        std::string line;
        U64 i = 0;
        // Twelve frames make four windows of three or three groups of four, so the step between
        // groups is checked in each case.
        for (; std::getline(lines, line) && i < 12; ++i) {
            // The simulation may stop inside a word, which decode rightly warns about.
            if (line.rfind("vornak: warning: the capture ends inside a word", 0) == 0) {
                // Cancels the loop's ++i, so the warning takes no frame number; at 0 the unsigned
                // counter wraps and comes back to 0.
                --i;
                continue;
            }
            const auto frame = nlohmann::json::parse(line);
            // Words are numbered in fours, and a window of three passes over the fourth: i = 5
            // gives 4 * 1 + 2 = 6, and the sequence is 0, 1, 2, 4, 5, 6, 8. With four to a group
            // the value is i itself.
            const U64 value = 4 * (i / c.perTransaction) + i % c.perTransaction;
            // MISO runs one ahead of MOSI. No value passes 15, so only the one-bit mask cuts: word
            // 5 reads 1 on MOSI and 0 on MISO.
            EXPECT_EQ(frame.at("mosi").get<U64>(), value & c.mask) << line;
            EXPECT_EQ(frame.at("miso").get<U64>(), (value + 1) & c.mask) << line;
        }
        EXPECT_EQ(i, 12u) << decoded.output;
    }
}

// A stream of raw samples on standard output, read back through a pipe by
// decode, decodes as the same simulation written to a file does; its size is
// one byte a sample.
TEST_F(SimulateCommand, RawSamplesOnStandardOutputDecodeThroughAPipe) {
    const std::string vornak = testsupport::VornakPath();
    const std::string lines = " --mosi D0 --miso D1 --clock D2 --enable D3";
    // Raw samples carry neither rate nor line names, so decode is told both, matching simulate's
    // defaults. The shell answers with decode's status, the last in the pipe; a failing simulate
    // shows up in the comparison of outputs.
    const CommandResult piped =
        testsupport::RunShell(vornak + " simulate -o - --format bin --samples 100000 2>/dev/null | " +
                              vornak + " decode - --format bin --rate 10000000" + lines);
    ASSERT_EQ(piped.status, 0) << piped.output;
    ASSERT_EQ(RunVornak("simulate --samples 100000 -o " + File("sim.vcd")).status, 0);
    const CommandResult fromFile = RunVornak("decode " + File("sim.vcd"));
    EXPECT_EQ(piped.output, fromFile.output);
    // Two equally empty outputs would compare equal; this asks for a decoded command.
    EXPECT_NE(piped.output.find("Write( 0x00 /*Chip Status Control*/, [01] )"), std::string::npos);

    ASSERT_EQ(RunVornak("simulate --samples 4321 -o " + File("sim.bin")).status, 0);
    EXPECT_EQ(std::filesystem::file_size(File("sim.bin")), 4321u);
    // Unlike sim.bin, "-" has no extension to tell the format by.
    const CommandResult noFormat = RunVornak("simulate --samples 10 -o -");
    EXPECT_EQ(noFormat.status, 2);
    EXPECT_NE(noFormat.output.find("give --format vcd, sr or bin"), std::string::npos) << noFormat.output;
}

} // namespace
} // namespace simtest
