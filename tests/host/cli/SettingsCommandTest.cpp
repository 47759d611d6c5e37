// The settings commands of the built vornak binary: what they print, the
// files they write, and how they refuse.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SimpleArchive.h>

#include "support/Command.h"
#include "support/Files.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 until a command has run, so an unfilled result cannot pass for success.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

using testsupport::ReadFile;

// A scratch directory per test, and the binary run inside it.
class SettingsCommand : public ::testing::Test {
  protected:
    // The folder is named after the test alone, so two tests of the same name would share it. It
    // is emptied first because a run that was cut off leaves its files behind, and several tests
    // check that a file does not exist.
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("vornak_settings_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

  public:
    // Standard error goes to a file so that the captured output is standard output alone. That
    // file is overwritten by each call and therefore read at once. The arguments reach the shell
    // as they are, so callers put paths in single quotes, and nothing here changes into the
    // folder, so they use full paths from Path. It is public because DefaultNamedCapture, a free
    // function, calls it.
    Result Vornak(const std::string& args) {
        const fs::path err = dir / "stderr.txt";
        const testsupport::CommandResult run = testsupport::RunShell("'" + testsupport::VornakPath() + "' " +
                                                                     args + " 2>'" + err.string() + "'");
        Result r;
        r.status = run.status;
        r.out = run.output;
        r.err = ReadFile(err);
        return r;
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

  protected:
    fs::path dir;
};

// Each expected piece is searched for on its own, so its spacing and line breaks must match
// exactly, while the order of the pieces is not checked.
TEST_F(SettingsCommand, ShowPrintsTheFreshDialog) {
    const Result r = Vornak("settings show");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {
             "1. channel \"MOSI\", tooltip \"Master Out, Slave In\"\n   unassigned allowed: yes\n"
             "   selected: unassigned\n",
             "3. channel \"Clock\", tooltip \"Clock (CLK)\"\n   unassigned allowed: no\n",
             "4. channel \"Enable\", tooltip \"Enable (SS, Slave Select)\"\n",
             "5. number list \"\", tooltip \"\"\n   *  0  \"Most Significant Bit First (Standard)\"\n",
             "   *  8  \"8 Bits per Transfer (Standard)\"\n",
             "     64  \"64 Bits per Transfer\"\n",
             "   *  1  \"Data is Valid on Clock Trailing Edge (CPHA = 1)\"  tooltip \"CPHA = 1 (Clock "
             "Phase)\"\n",
             "   \"CLOCK\"  unassigned  not in use\n",
             "   0  \"Export as text/csv file\"\n      \"text\"  *.txt\n      \"csv\"  *.csv\n",
             "   64 entries, 1 to 64:\n      1  \"1 Bits per Transfer\"\n      ...\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << "missing:\n" << line << "\nin:\n" << r.out;
    // The word widths as their range and the choice: three lines, not 64.
    std::size_t widths = 0;
    // Searching on from at + 1 steps past the match just counted; from at it would find the same
    // one forever. The three counted are the widths 1, 8 and 64: the first, the selected one and
    // the last.
    for (std::size_t at = r.out.find("Bits per Transfer"); at != std::string::npos;
         at = r.out.find("Bits per Transfer", at + 1))
        ++widths;
    EXPECT_EQ(widths, 3u) << r.out;
}

TEST_F(SettingsCommand, SavedSettingsLoadBackAndOptionsChangeThem) {
    const std::string first = Path("first.vset"), second = Path("second.vset"), third = Path("third.vset");
    // Mode 3 sets both clock settings, as 3 = 2 * CPOL + CPHA with both at 1, and the two lines
    // looked for further down confirm it. With MOSI set to none, the file also has to carry an
    // unassigned channel.
    ASSERT_EQ(
        Vornak("settings save '" + first + "' --mosi none --miso 5 --clock 6 --enable 7 --bits 12 --mode 3")
            .status,
        0);
    // Loading and saving again without options reproduces the file.
    ASSERT_EQ(Vornak("settings save '" + second + "' --settings '" + first + "'").status, 0);
    // Equal bytes show that loading loses nothing and that saving the same settings gives the same
    // file.
    EXPECT_EQ(ReadFile(second), ReadFile(first));

    const Result shown = Vornak("settings show --settings '" + first + "'");
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const char* line : {"   \"MOSI\"   unassigned  not in use\n", "   \"MISO\"   channel 5   in use\n",
                             "   \"ENABLE\" channel 7   in use\n", "   * 12  \"12 Bits per Transfer\"\n",
                             "   *  1  \"Clock is High when inactive (CPOL = 1)\"",
                             "   *  1  \"Data is Valid on Clock Trailing Edge (CPHA = 1)\""})
        EXPECT_NE(shown.out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << shown.out;

    // One option is given on top of the file: the width must change from 12 to 9 while MISO stays
    // on channel 5.
    ASSERT_EQ(Vornak("settings save '" + third + "' --settings '" + first + "' --bits 9").status, 0);
    const Result changed = Vornak("settings show --settings '" + third + "'");
    EXPECT_NE(changed.out.find("   *  9  \"9 Bits per Transfer\"\n"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("   \"MISO\"   channel 5   in use\n"), std::string::npos) << changed.out;
}

// One command line that must be refused. Every text in mentions has to appear in standard error,
// in whatever order.
struct Refusal {
    const char* name;
    std::string args; // after "settings save OUT"
    int status;
    std::vector<std::string> mentions;
};

TEST_F(SettingsCommand, RefusalsExitWithTheirStatusAndWriteNothing) {
    // Builds a settings file that holds a tag and no values. The text is copied into a string
    // before the archive that holds it goes away.
    const auto tagOnly = [](const char* tag) {
        SimpleArchive a;
        a << tag;
        return std::string(a.GetString()) + "\n";
    };
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // binary reads it. The two files fail at different steps: a wrong tag is refused as not ours,
    // while the right tag with nothing after it gets further and is refused for its values.
    std::ofstream(Path("foreign.vset")) << tagOnly("SpiAnalyzer");
    std::ofstream(Path("short.vset")) << tagOnly("VornakAnalyzer");
    const std::vector<Refusal> cases = {
        {"mosi and miso together",
         "--mosi 1 --miso 1",
         2,
         {"Please select different channels for each input."}},
        {"no data line",
         "--mosi none --miso none",
         2,
         {"Please select at least one input for either MISO or MOSI."}},
        {"word width 65", "--bits 65", 2, {"--bits 65", "1 to 64"}},
        {"mode against phase", "--mode 0 --cpha 1", 2, {"--mode 0", "--cpha 1"}},
        {"two lines named alike", "--mosi D0 --miso d0", 2, {"--mosi and --miso", "'D0'"}},
        {"foreign file",
         "--settings '" + Path("foreign.vset") + "'",
         2,
         {"foreign.vset", "doesn't belong to us"}},
        {"invalid file",
         "--settings '" + Path("short.vset") + "'",
         2,
         {"short.vset", "holds invalid values"}},
        {"unknown option", "--speed 3", 2, {"--speed"}},
    };
    // All cases share this target. It must still be absent after each of them, so a file written
    // by one refusal would fail the later cases as well.
    const std::string out = Path("out.vset");
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Vornak("settings save '" + out + "' " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& part : c.mentions)
            EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // show refuses the same way.
    const Result shown = Vornak("settings show --mosi 3 --miso 3");
    EXPECT_EQ(shown.status, 2);
    // The refusal comes before the first line is printed, so no half dialog reaches standard
    // output.
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err.find("Please select different channels for each input."), std::string::npos);
}

TEST_F(SettingsCommand, DecodeRefusesClashingChannelsBeforeWritingAnything) {
    const std::string capture = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-init-idle.vcd";
    if (!fs::exists(capture)) GTEST_SKIP() << "no example capture at " << capture;
    const std::string frames = Path("frames.jsonl");
    // Both data lines on channel 0 are a clash of settings. It has to be found before the frames
    // file is opened, or an empty one would be left behind.
    const Result clash = Vornak("decode '" + capture + "' --mosi 0 --miso 0 --frames '" + frames + "'");
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.err.find("Please select different channels for each input."), std::string::npos)
        << clash.err;
    EXPECT_FALSE(fs::exists(frames));

    // A saved file whose word width no interface offers stops decode the same way.
    SimpleArchive a;
    // The values must go in the order they are read back: the tag, four channels, then five
    // numbers. The channels 0 to 3 all differ, so the clash check cannot be what refuses this
    // file; the second number, a width of 65, lies just above the limit of 64.
    a << "VornakAnalyzer";
    for (U32 i = 0; i < 4; ++i)
        a << Channel(0, i);
    for (U32 value : {0u, 65u, 0u, 1u, 0u})
        a << value;
    std::ofstream(Path("wide.vset")) << a.GetString();
    const Result wide =
        Vornak("decode '" + capture + "' --settings '" + Path("wide.vset") + "' --frames '" + frames + "'");
    EXPECT_EQ(wide.status, 2);
    EXPECT_NE(wide.err.find("holds invalid values"), std::string::npos) << wide.err;
    EXPECT_FALSE(fs::exists(frames));
}

// A capture with sigrok's default names, D0 to D3 (the simulated traffic,
// renamed).
std::string DefaultNamedCapture(const std::string& path, SettingsCommand& test) {
    const std::string simulated = path + ".simulated.vcd";
    // Failures here and below return an empty path, which the tests must check before they use it.
    if (test.Vornak("simulate -o '" + simulated + "' --samples 200000").status != 0) return "";
    std::string vcd = ReadFile(simulated);
    // The trailing $end ties each match to the end of a variable's declaration, so the name is not
    // replaced in some other text. The value changes refer to a line by its identifier code, so
    // they stay valid after the renaming.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{" MOSI $end", " D0 $end"},
                                   {" MISO $end", " D1 $end"},
                                   {" CLOCK $end", " D2 $end"},
                                   {" ENABLE $end", " D3 $end"}}) {
        const std::size_t at = vcd.find(from);
        // A name that is not found stops the renaming, as a capture with only some lines renamed
        // would test something else.
        if (at == std::string::npos) return "";
        vcd.replace(at, from.size(), to);
    }
    std::ofstream(path) << vcd;
    return path;
}

TEST_F(SettingsCommand, LinesNoNameMatchesAreToldAtOnceWithOptionsThatWork) {
    const std::string capture = DefaultNamedCapture(Path("d.vcd"), *this);
    ASSERT_FALSE(capture.empty());
    const Result refused = Vornak("decode '" + capture + "'");
    EXPECT_EQ(refused.status, 2);
    // Every line in one message, once, and options naming them all.
    for (const char* title : {"MOSI (", "MISO (", "CLOCK (", "ENABLE ("})
        EXPECT_NE(refused.err.find(title), std::string::npos) << refused.err;
    // The options are the text between this phrase and the next " (". With the phrase at 100, its
    // 12 characters end at 112; if the bracket is found at 154, the length is 154 - 100 - 12 = 42,
    // that of the whole option string.
    const std::string intro = "for example ";
    const std::size_t at = refused.err.find(intro);
    ASSERT_NE(at, std::string::npos) << refused.err;
    const std::string options =
        refused.err.substr(at + intro.size(), refused.err.find(" (", at) - at - intro.size());
    EXPECT_EQ(options, "--mosi D0 --miso D1 --clock D2 --enable D3");
    // The suggestion is passed back exactly as printed, which shows that a user can copy it.
    const Result decoded = Vornak("decode '" + capture + "' " + options);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    // Only the lines left unmapped are offered, on channels no other has.
    const Result two = Vornak("decode '" + capture + "' --clock D0 --enable D3");
    EXPECT_NE(two.err.find("for example --mosi D1 --miso D2 ("), std::string::npos) << two.err;
}

TEST_F(SettingsCommand, ChannelNamesAreSavedAsNamesAndFoundInTheCapture) {
    const std::string capture = DefaultNamedCapture(Path("d.vcd"), *this);
    ASSERT_FALSE(capture.empty());
    const std::string file = Path("named.vset"), again = Path("again.vset");
    // No capture is given here, so the names cannot be turned into channel numbers yet and have to
    // be saved as names.
    ASSERT_EQ(Vornak("settings save '" + file + "' --mosi D0 --miso D1 --clock D2 --enable D3").status, 0);
    const std::string text = ReadFile(file);
    // The leading line break requires the channel lines to come after the settings string, which
    // has the first line to itself.
    EXPECT_NE(text.find("\nchannel --mosi D0\nchannel --miso D1\nchannel --clock D2\nchannel --enable D3\n"),
              std::string::npos)
        << text;
    const Result named = Vornak("decode '" + capture + "' --settings '" + file + "'");
    EXPECT_EQ(named.status, 0) << named.err;
    // Names from the file and the same names as options must print the same output.
    EXPECT_EQ(named.out, Vornak("decode '" + capture + "' --mosi D0 --miso D1 --clock D2 --enable D3").out);
    // Saved again through --settings, the names stay; a line given beats the file.
    ASSERT_EQ(Vornak("settings save '" + again + "' --settings '" + file + "' --bits 8").status, 0);
    // A width of 8 is what fresh settings already have, so giving it changes nothing and the file
    // must match byte for byte, names included.
    EXPECT_EQ(ReadFile(again), text);
    // The file has MISO on D1, so moving the clock there causes a clash. The refusal therefore
    // proves that the option replaced the file's D2; had the file won, the decoding would have
    // succeeded.
    const Result beaten = Vornak("decode '" + capture + "' --settings '" + file + "' --clock D1");
    EXPECT_EQ(beaten.status, 2);
    EXPECT_NE(beaten.err.find("Please select different channels for each input."), std::string::npos)
        << beaten.err;
    const Result shown = Vornak("settings show --settings '" + file + "'");
    EXPECT_NE(
        shown.out.find("Channels by name (found in the capture the settings are used with):\n   --mosi D0\n"),
        std::string::npos)
        << shown.out;
    // A line after the settings string that is none of these is refused.
    std::ofstream(Path("odd.vset")) << text.substr(0, text.find('\n') + 1) << "channel --speed 3\n";
    const Result odd = Vornak("decode '" + capture + "' --settings '" + Path("odd.vset") + "'");
    EXPECT_EQ(odd.status, 2);
    EXPECT_NE(odd.err.find("line 2"), std::string::npos) << odd.err;
}

// The parent folder does not exist, so the file cannot be created. A failed write exits with 1,
// unlike the 2 of options or settings that are refused.
TEST_F(SettingsCommand, AnUnwritableTargetExitsWithStatusOne) {
    const Result r = Vornak("settings save '" + Path("missing-dir/out.vset") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing-dir"), std::string::npos) << r.err;
}

} // namespace
