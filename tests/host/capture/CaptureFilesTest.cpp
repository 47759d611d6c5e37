// Whole files through ReadCapture: the real captures, the choice of format,
// and the info command on the command line and on standard input.
#include <filesystem>
#include <map>

#include <gmock/gmock.h>

#include <host/TransitionBudget.h>

#include "ReaderFixture.h"
#include "host/io/Errors.h"
#include "support/ChannelLines.h"
#include "support/Command.h"
#include "support/Files.h"

namespace readertest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// The folder is found relative to the source tree, beside it under shared. The tests that use it
// skip when it yields no sessions.
const fs::path kCaptures = fs::path(VORNAK_SOURCE_DIR) / ".." / "shared" / "captures" / "spi";

// Returns the .sr files directly inside the folder, not those in its subfolders. The list is
// sorted because a directory is walked in no fixed order, and the traces should come out the same
// on each run.
std::vector<fs::path> SessionsIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // With an error_code the iterator does not throw on a folder that is not there; it starts at
    // the end, the list stays empty and the caller skips its test.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".sr") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Checks what must hold for a real capture whose exact contents are not written down here. The
// ASSERT macros leave only this function, so after a bad transition the remaining lines and the
// clock check are passed over while the caller goes on to its next file.
void ExpectPlausible(const sdkhost::Capture& capture) {
    EXPECT_GT(capture.sampleCount, 50u);
    for (const auto& line : capture.lines) {
        for (std::size_t i = 0; i < line.transitions.size(); ++i) {
            // Transitions rise strictly, and the first one is at sample 1 or later, because the
            // level at sample 0 is held as the line's initial level and is no change.
            ASSERT_GT(line.transitions[i], i == 0 ? 0 : line.transitions[i - 1]) << line.name;
            ASSERT_LT(line.transitions[i], capture.sampleCount) << line.name;
        }
    }
    // Finds the SPI lines by their usual names, so this also needs a capture in which each line
    // has a channel. A clock without a single transition would mean that the wrong channel or no
    // data was read.
    const auto map = testsupport::MapLines(capture);
    EXPECT_FALSE(capture.lines[map.clock.mChannelIndex].transitions.empty());
}

TEST(RealCaptures, AllModesSessionsReadAtSixteenMegahertz) {
    const auto files = SessionsIn(kCaptures / "allmodes");
    if (files.empty()) GTEST_SKIP() << "no captures in " << kCaptures;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto capture = vornak::ReadCapture(file.string(), {});
        EXPECT_EQ(capture->sampleRate, 16000000u);
        EXPECT_THAT(Names(*capture), ElementsAre("0", "1", "MOSI", "MISO", "CLK", "CS#", "6", "7"));
        ExpectPlausible(*capture);
    }
}

TEST(RealCaptures, WordWidthSessionsNameTheirProbes) {
    // Expected channel names in channel order, by file name. The order differs between the
    // sessions, so a reader that sorted or regrouped the probes would fail here.
    const std::map<std::string, std::vector<std::string>> names = {
        {"9bit_spi.sr", {"CLK", "CS#", "MOSI"}},
        {"16bit_spi.sr", {"CLK", "MOSI", "MISO", "CS#"}},
        {"40bit_spi.sr", {"CLK", "MISO", "MOSI", "CS#"}},
        {"152bit_spi.sr", {"CLK", "MOSI", "MISO", "CS#"}}};
    const auto files = SessionsIn(kCaptures / "wordwidths");
    if (files.empty()) GTEST_SKIP() << "no captures in " << kCaptures;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto capture = vornak::ReadCapture(file.string(), {});
        const bool nine = file.filename() == "9bit_spi.sr";
        EXPECT_EQ(capture->sampleRate, nine ? 32000000u : 40000000u);
        // A session that is not in the table still has its rate checked; only the comparison of
        // names is left out.
        if (names.count(file.filename().string()) != 0) {
            EXPECT_EQ(Names(*capture), names.at(file.filename()));
        }
        // The nine-bit session has no MISO channel, and mapping the lines without a choice refuses
        // a capture in which a line finds no channel.
        if (!nine) ExpectPlausible(*capture);
    }
}

class FormatChoice : public ReaderTest {
  protected:
    // One wire that starts high, falls at 3 us and is followed by a bare time stamp at 5 us, which
    // carries no change.
    std::string Vcd() const {
        return "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0 1!\n#3 0!\n#5\n";
    }
    // Builds a session of two one-byte samples, 1 and 0, so its only channel starts high and falls
    // at sample 1. It is written as s.sr and read back as bytes, so that a test can store the same
    // content under another name.
    std::string Session() {
        return testsupport::ReadFile(
            WriteSession("s.sr", "samplerate=1 kHz\nprobe1=a\n", {std::string("\x01\x00", 2)}));
    }
};

TEST_F(FormatChoice, ComesFromTheContentWhereTheNameSaysNothing) {
    EXPECT_EQ(Read(Write("capture", Vcd()))->format, "vcd");
    EXPECT_EQ(Read(Write("capture.dat", Session()))->format, "sr");
    vornak::ReadOptions rate;
    // These rows have no time column, so the CSV reader needs the rate from the options; without
    // it the read would fail after the format had been recognised.
    rate.rate = 1000;
    EXPECT_EQ(Read(Write("capture.txt", "a,b\n0,1\n"), rate)->format, "csv");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    EXPECT_TRUE(MentionsAll(ReadError(Write("capture.dat", std::string("\x07\x00\x01", 3))),
                            {"cannot tell the format", "--format"}));
}

TEST_F(FormatChoice, RefusesANameThatContradictsTheContent) {
    EXPECT_TRUE(
        MentionsAll(ReadError(Write("zip.vcd", Session())), {"zip.vcd", "sigrok session", "--format"}));
    EXPECT_TRUE(MentionsAll(ReadError(Write("vcd.csv", Vcd())), {"vcd.csv", "value change dump"}));
    EXPECT_TRUE(MentionsAll(ReadError(Write("vcd.sr", Vcd())), {"sigrok session", "value change dump"}));
}

// The option wins over both the name and the content: a value change dump named .vcd is read as
// raw bytes. With the default unit of one byte, the sample count equals the length of the text.
TEST_F(FormatChoice, FollowsTheFormatOption) {
    vornak::ReadOptions options;
    options.format = "bin";
    options.rate = 1000;
    const auto capture = Read(Write("bytes.vcd", Vcd()), options);
    EXPECT_EQ(capture->format, "bin");
    EXPECT_EQ(capture->sampleCount, Vcd().size());
}

TEST_F(FormatChoice, NamesFilesThatCannotBeRead) {
    EXPECT_TRUE(MentionsAll(ReadError(Dir() + "/missing.vcd"), {"missing.vcd", "cannot open"}));
    EXPECT_TRUE(MentionsAll(ReadError(Dir()), {Dir(), "folder"}));
    EXPECT_TRUE(MentionsAll(ReadError(Write("empty.vcd", "")), {"empty.vcd", "empty"}));
}

using testsupport::CommandResult;
using testsupport::RunShell;

const std::string kVornak = testsupport::VornakPath();

TEST_F(FormatChoice, InfoPrintsTheCaptureAndReadsStandardInput) {
    const std::string session = Write("in.sr", Session());
    // Standard error is joined to the output, so that a failed run shows its message in the test
    // log.
    const CommandResult direct = RunShell(kVornak + " info " + session + " 2>&1");
    EXPECT_EQ(direct.status, 0) << direct.output;
    EXPECT_THAT(direct.output, HasSubstr("format:         sr"));
    EXPECT_THAT(direct.output, HasSubstr("sample rate:    1000 Hz"));
    // Two samples at 1000 Hz last 2 / 1000 = 0.002 s.
    EXPECT_THAT(direct.output, HasSubstr("length:         2 samples (0.002 s)"));
    EXPECT_THAT(direct.output, HasSubstr("trigger sample: 0"));
    EXPECT_THAT(direct.output, HasSubstr("      0            1     high  a"));

    // Standard input has no file name to go by, so the format must come from the content. Both
    // inputs hold one channel that starts high and changes once, which is why the same row is
    // expected for each.
    for (const std::string& input : {session, Write("in.vcd", Vcd())}) {
        const CommandResult piped = RunShell(kVornak + " info - < " + input + " 2>&1");
        EXPECT_EQ(piped.status, 0) << piped.output;
        EXPECT_THAT(piped.output, HasSubstr("standard input"));
        EXPECT_THAT(piped.output, HasSubstr("      0            1     high  a"));
    }
}

TEST_F(FormatChoice, InfoGivesBadInputStatusAndWarningsOnStandardError) {
    const CommandResult missing = RunShell(kVornak + " info " + Dir() + "/none.vcd 2>&1");
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.output, HasSubstr("none.vcd: cannot open"));

    // The wire turns to x at 5 ns, which is the one value that the warning counts.
    const std::string xz = Write("x.vcd", "$timescale 1 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n"
                                          "#0 1!\n#5 x!\n#9\n");
    const CommandResult out = RunShell(kVornak + " info " + xz + " 2>/dev/null");
    EXPECT_EQ(out.status, 0);
    EXPECT_THAT(out.output, ::testing::Not(HasSubstr("warning")));
    // The order of the redirections matters: standard error is first sent to the captured output,
    // then standard output is thrown away. The other way round, both would be lost.
    const CommandResult err = RunShell(kVornak + " info " + xz + " 2>&1 >/dev/null");
    EXPECT_THAT(err.output, HasSubstr("warning: " + xz + ": 1 values x or z"));
}

// Cut anywhere, a file is read as a shorter capture or refused as bad input;
// nothing else escapes.
TEST_F(FormatChoice, CutFilesAreReadOrRefusedNeverAnythingElse) {
    // Holds a date, a scope, a vector, a dumpvars block and an x bit, so that the cuts fall inside
    // each of these constructs.
    const std::string vcd =
        "$date x $end\n$timescale 10 ns $end\n$scope module m $end\n$var wire 1 ! a $end\n"
        "$var wire 3 # v [2:0] $end\n$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\n"
        "b101 #\n$end\n#10 1!\n#20 b0x1 #\n#35 0!\n#40\n";
    // At 1 MHz the last time, 2.5 us, falls between two samples, so the rounding of times is run
    // through as well.
    const std::string csv = "; Samplerate: 1 MHz\nTime [s],a,b\n0,0,1\n0.000001,1,1\n0.0000025,1,0\n";
    const std::string sr = Session();
    for (const auto& [name, whole] :
         {std::pair{"cut.vcd", vcd}, std::pair{"cut.csv", csv}, std::pair{"cut.sr", sr}}) {
        // Cuts run from no bytes at all to one byte short of the whole file. Each one overwrites
        // the file of the cut before.
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            const std::string path = Write(name, whole.substr(0, cut));
            try {
                const auto capture = vornak::ReadCapture(path, {});
                EXPECT_FALSE(capture->lines.empty());
            } catch (const vornak::CommandError& e) {
                // Only CommandError is caught. Any other exception leaves the loop and fails the
                // test.
                EXPECT_THAT(e.what(), HasSubstr(path));
            }
        }
    }
}

// Every reader counts the transitions it finds against the budget and stops
// before it passes it, telling the file, how far it got and each line's
// changes; the same file is read whole without a budget.
TEST_F(FormatChoice, EveryFormatStopsAtTheMemoryBudgetSayingWhatItHolds) {
    const std::size_t samples = 400000; // one line toggling at every sample: 1.6 MB of transitions
    std::string vcd = "$timescale 1 ns $end\n$var wire 1 ! T $end\n$enddefinitions $end\n";
    std::string csv = "Time [s],T\n";
    std::string raw;
    // The three contents describe the same signal: low at even samples and high at odd ones.
    for (std::size_t i = 0; i < samples; ++i) {
        vcd += "#" + std::to_string(i) + " " + (i % 2 ? "1!" : "0!") + "\n";
        csv += std::to_string(i) + "e-9," + (i % 2 ? "1" : "0") + "\n";
        raw += static_cast<char>(i % 2);
    }
    // An empty format leaves the choice to the reader. The counted word is the unit in which the
    // message tells progress: bytes for the text formats, samples for the packed ones.
    const struct {
        std::string path;
        std::string format;
        const char* counted;
        const char* line;
    } files[] = {{Write("toggle.vcd", vcd), "", "bytes", "T "},
                 {Write("toggle.csv", csv), "", "bytes", "T "},
                 {Write("toggle.bin", raw), "bin", "samples", "D0 "},
                 {WriteSession("toggle.sr", "samplerate=1 MHz\nprobe1=T\n", {raw}), "", "samples", "T "}};
    // The budget is the process's: what a read sets is lifted again for the tests after this one.
    struct Lift {
        // Done in a destructor so that it also happens when a read throws out of the loop.
        ~Lift() { sdkhost::TransitionBudget::SetLimit(0); }
    } lift;
    for (const auto& file : files) {
        vornak::ReadOptions options;
        options.format = file.format;
        // Raw bytes carry no rate of their own; the other three files state a rate or times.
        options.rate = file.format == "bin" ? 1000000 : 0;
        // The line changes at each sample but the first, which makes 399999 transitions. This read
        // comes before the budget is set and shows that the file itself is good.
        EXPECT_EQ(Read(file.path, options)->lines[0].transitions.size(), samples - 1) << file.path;
        options.memoryBudget = 256 << 10;
        const std::string error = ReadError(file.path, options);
        EXPECT_TRUE(MentionsAll(error, {file.path, "over the memory budget of 256 KiB", "--max-memory",
                                        std::string(file.counted) + " already change", file.line}))
            << error;
    }
}

} // namespace
} // namespace readertest
