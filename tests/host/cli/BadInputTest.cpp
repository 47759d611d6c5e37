// Every bad input answered: for each file, setting, output path and usage
// a user can get wrong, the command ends with its status and a message that
// says what is wrong, writes nothing on standard output, and leaves its
// folder exactly as it was (no output made, none changed, no staging file
// left behind).
#include <pwd.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

#include "CliFixture.h"
#include "host/session/DecodePlan.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// The two statuses the bad cases expect. An output that cannot be written ends with 1, while a
// fault in the capture, the settings or the usage ends with 2. Two outputs that clash, or an
// output that is also an input, count as usage and so give 2.
constexpr int kWriteFailure = 1;
constexpr int kBadInput = 2;

// One row of the tables below. The first four fields are given in every row, and the last three
// have defaults, so a row names them only when it needs another standard output, standard input or
// user.
struct BadCase {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says; // each appears in standard error
    bool stdoutFull = false;       // standard output is /dev/full
    // Left empty, standard input is not redirected by the test.
    std::string stdinFile{};       // standard input is this file of the work folder
    bool asNobody = false;         // a user the file modes bind (under root: nobody)
};

// GoogleTest finds this through the type's namespace when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Reads from the source tree, not the work folder, so it also works while the tables are being
// built. PrepareInputs() cuts the session at offsets taken from this content, and Inputs() calls
// it again to arrive at the same offsets.
std::string Example(const char* name) {
    return ReadFile(std::string(VORNAK_SOURCE_DIR) + "/examples/" + name);
}

// `text` up to (and with `keep` more bytes after) the first `mark`.
std::string CutAfter(const std::string& text, const std::string& mark, std::size_t keep = 0) {
    // The expectation records a failure but does not stop the function. With npos the sum below
    // wraps round to a small number, so a changed example would yield a few leading bytes instead
    // of an error, and only this check names the mark that is gone.
    const std::size_t at = text.find(mark);
    EXPECT_NE(at, std::string::npos) << mark;
    return text.substr(0, at + mark.size() + keep);
}

// The %s is replaced as plain text by Vcd(), not by a printf call. The header is eight lines long,
// and expected messages that quote a line number depend on that.
const char* const kVcdHeader = "$timescale %s $end\n$scope module top $end\n$var wire 1 ! MOSI $end\n"
                               "$var wire 1 \" MISO $end\n$var wire 1 # CLK $end\n$var wire 1 $ CS $end\n"
                               "$upscope $end\n$enddefinitions $end\n";

std::string Vcd(const std::string& timescale, const std::string& body) {
    std::string header = kVcdHeader;
    header.replace(header.find("%s"), 2, timescale);
    return header + "#0\n0!\n0\"\n0#\n1$\n" + body;
}

// One command 0x83 in SPI mode 1 at 1 MHz, a row per sample.
std::string Csv() {
    std::string rows = "; Samplerate: 1 MHz\nTime [s],MOSI,MISO,CLK,CS\n";
    int sample = 0;
    auto row = [&](int mosi, int clk, int cs) {
        // The sample number is written in front of e-6, so sample 12 is at 12e-6 s, which agrees
        // with the 1 MHz stated in the first line. MISO is 0 in each row.
        rows += std::to_string(sample++) + "e-6," + std::to_string(mosi) + ",0," + std::to_string(clk) + "," +
                std::to_string(cs) + "\n";
    };
    row(0, 0, 1);
    row(0, 0, 0);
    for (int bit = 7; bit >= 0; --bit) {
        // In mode 1 the clock idles low and data is taken on its falling edge. Each bit is
        // therefore set in the row where the clock rises and held in the row where it falls. For
        // 0x83, which is 1000 0011, bit 7 gives MOSI 1 in both rows and bit 6 gives 0 in both.
        // Eight bits make 16 rows, 19 with the two before and the one after.
        row((0x83 >> bit) & 1, 1, 0);
        row((0x83 >> bit) & 1, 0, 0);
    }
    row(0, 0, 1);
    return rows;
}

// `rate` is a whole line with its line end, or empty to leave the line out altogether, as
// no-samplerate.sr does. `unit` is only the value, as text, so that a size such as 0 can be
// written.
std::string Metadata(const std::string& rate, const std::string& unit) {
    return "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=4\n" + rate +
           "probe1=MOSI\nprobe2=MISO\nprobe3=CLK\nprobe4=CS\nunitsize=" + unit + "\n";
}

// The length is given because the bytes include zeros, at which a plain literal would end. It is
// also the 10 in the message expected for short-chunk.sr, whose claim of 20 is twice this.
const std::string kSamples("\x08\x08\x00\x04\x00\x04\x00\x04\x08\x08", 10);
const std::string kTag = "s14:VornakAnalyzer ";
// The order is fixed: the first group is MOSI, the second MISO and the fourth ENABLE. In a group
// the numbers are the device, the channel and a flag that is 0 for an analog channel. The altered
// copies in PrepareInputs() show it: c5 1 1 as the second group puts MISO on device 5, and c0 9 1
// as the fourth puts ENABLE on channel 9.
const std::string kChannels = "c0 0 1 c0 1 1 c0 2 1 c0 3 1 ";

// A session of some 32 KB whose one chunk inflates to 32 Mi samples that
// toggle all eight probes: 256 Mi transitions, a GiB of memory when read
// whole. Made once per run of the tests, never kept in the sources.
const std::string& SessionBomb(const std::string& work) {
    // A local static is initialised on the first call only, so `work` matters just that once.
    // Later calls, from tests with other work folders, get the bytes kept in memory.
    static const std::string bomb = [&work] {
        std::string toggling;
        // Each step appends two bytes, so the loop ends with 32 x 1048576 = 33554432 bytes. At a
        // unitsize of 1 that is as many samples, the number the memory cases look for. The pair
        // needs its explicit length because it begins with a zero byte.
        for (std::size_t i = 0; i < (std::size_t{32} << 20); i += 2)
            toggling += std::string("\x00\xff", 2);
        const std::string path = work + "/bomb-made.sr";
        WriteZip(path, {{"metadata", "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
                                     "total probes=8\nsamplerate=1 MHz\nprobe1=MOSI\nprobe2=MISO\n"
                                     "probe3=CLK\nprobe4=CS\nprobe5=D4\nprobe6=D5\nprobe7=D6\nprobe8=D7\n"
                                     "unitsize=1\n"},
                        {"logic-1-1", toggling}});
        const std::string bytes = ReadFile(path);
        // The archive was needed on disk only because WriteZip() writes to a path. The caller puts
        // the bytes back under the name the cases use.
        fs::remove(path);
        return bytes;
    }();
    return bomb;
}

// A session whose chunk logic-1-1 claims twice the bytes it holds: its
// uncompressed size is doubled in both the local and the central header.
std::string ChunkShorterThanClaimed(const std::string& work, const std::string& metadata,
                                    const std::string& samples) {
    // The archive is first made correctly and then altered in memory, so apart from the claimed
    // size it stays a well-formed session.
    const std::string path = work + "/short-made.sr";
    WriteZip(path, {{"metadata", metadata}, {"logic-1-1", samples}});
    std::string bytes = ReadFile(path);
    fs::remove(path);
    const std::string name = "logic-1-1";
    // Visits each place where `signature` occurs and leaves alone the headers of other entries,
    // here metadata, by comparing the name. `nameAt` and `sizeAt` are counted from the start of
    // the signature.
    auto patch = [&](const std::string& signature, std::size_t nameAt, std::size_t sizeAt) {
        for (std::size_t at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 1)) {
            if (bytes.compare(at + nameAt, name.size(), name) != 0) continue;
            const std::uint32_t claimed = static_cast<std::uint32_t>(2 * samples.size());
            // Copied byte by byte because the field can lie at any offset in the string, where a
            // 32-bit write through a pointer might not be aligned.
            std::memcpy(&bytes[at + sizeAt], &claimed, sizeof claimed);
        }
    };
    // In a ZIP file the local header has 30 fixed bytes before the name and holds the uncompressed
    // size at offset 22. The central header has 46 bytes and holds it at offset 24. If only one
    // were changed, the two headers would disagree, which is a different fault from the one under
    // test.
    patch(std::string("PK\x03\x04", 4), 30, 22);
    patch(std::string("PK\x01\x02", 4), 46, 24);
    return bytes;
}

// Everything the cases read, written into the work folder.
void PrepareInputs(const std::string& work) {
    // Names are relative to the work folder, and the cases use the same names in their arguments.
    // A file renamed here must be renamed in the tables too.
    auto put = [&work](const std::string& name, const std::string& bytes) {
        WriteFile(work + "/" + name, bytes);
    };
    const std::string vcd = Example("trf7970a-init-idle.vcd");
    const std::string sr = Example("trf7970a-init-idle.sr");
    const std::string csv = Csv();
    put("good.vcd", vcd);
    put("good.sr", sr);
    put("good.csv", csv);
    // Stands for a user's earlier result. Cases that fail with this file as their output find out
    // through the folder snapshot whether its bytes were touched.
    put("previous.txt", "an earlier output, to be kept\n");
    put("empty.vcd", "");
    put("picture.vcd", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR");
    // The bytes are those of good.sr and only the extension differs, so the expected message has
    // to come from looking at the content.
    put("session.vcd", sr);
    put("text.sr", "hello\n");
    put("unknown.dat", std::string("\x00\x01\x02\xff", 4));
    // Five bytes read as 2-byte samples make two whole samples in bytes 0 to 3 and leave byte 4
    // alone, the position the truncation case expects in the message.
    put("odd.bin", std::string("\x00\x08\x00\x0c\x04", 5));

    // CutAfter() keeps the mark itself, so each mark below is the last thing left in its file. The
    // cuts move on from the header through the definitions and the first values to a later change
    // and a timestamp.
    put("vcd-cut-in-header.vcd", CutAfter(vcd, "$var wire 1 # CLK"));
    put("vcd-cut-after-definitions.vcd", CutAfter(vcd, "$enddefinitions $end\n"));
    put("vcd-cut-in-dumpvars.vcd", CutAfter(vcd, "$dumpvars\n0!\n"));
    put("vcd-cut-before-identifier.vcd", CutAfter(vcd, "#20500\n1"));
    // The shortened number still reads as a valid time, 2075, but one earlier than the times
    // before it. That is why the case expects time going backwards and not a truncated file.
    put("vcd-cut-in-timestamp.vcd", CutAfter(vcd, "#2075"));
    // Only the last byte is dropped. Unlike the cuts above this is not refused: the file is for
    // CutInTheLastLine, which expects a result and a warning.
    put("vcd-cut-before-last-line-end.vcd", vcd.substr(0, vcd.size() - 1));
    // The offset is part of the file name, and Inputs() works out the same names from the size of
    // the example, so the two must change together. A ZIP file ends with a record of at least 22
    // bytes that leads to its directory, so a reader that starts there is already stopped by the
    // loss of one byte, while the cut of 60 reaches further back.
    for (const std::size_t at :
         {std::size_t{1}, std::size_t{100}, sr.size() / 2, sr.size() - 60, sr.size() - 1})
        put("sr-cut-at-" + std::to_string(at) + ".sr", sr.substr(0, at));
    // What is left is a header of two columns and no row at all, so the complaint is about missing
    // samples and not about a bad header.
    put("csv-cut-in-header.csv", CutAfter(csv, "Time [s],M"));
    put("csv-cut-in-row.csv", CutAfter(csv, "2e-6,"));
    put("csv-cut-before-last-line-end.csv", csv.substr(0, csv.size() - 1));

    put("backwards.vcd", Vcd("1 ns", "#100\n0$\n#50\n1#\n"));
    put("unknown-identifier.vcd", Vcd("1 ns", "#100\n0$\n1%\n"));
    // A VCD timescale is 1, 10 or 100 of a unit, so 0, 1000 and 7 are refused as bad timescales.
    // 100 s is well formed and gets past that check; its case fails because one tick per 100 s is
    // far below the lowest sample rate.
    put("zero-timescale.vcd", Vcd("0 ns", "#10\n1!\n"));
    put("absurd-timescale.vcd", Vcd("1000 s", "#10\n1!\n"));
    put("odd-timescale.vcd", Vcd("7 ns", "#10\n1!\n"));
    put("slow-timescale.vcd", Vcd("100 s", "#10\n1!\n"));
    // The largest value of an unsigned 64-bit number, 2^64 - 1. The timestamp itself can still be
    // held, so the refusal has to come from the length of the capture and not from reading the
    // number.
    put("endless.vcd", Vcd("1 s", "#18446744073709551615\n1!\n"));

    // Chunks 1 and 3 without 2: a reader that stopped at the first gap would quietly give only the
    // first part of the capture, so the case expects the absent chunk to be named.
    WriteZip(work + "/missing-chunk.sr", {{"metadata", Metadata("samplerate=1 MHz\n", "1")},
                                          {"logic-1-1", kSamples},
                                          {"logic-1-3", kSamples}});
    WriteZip(work + "/no-samplerate.sr", {{"metadata", Metadata("", "1")}, {"logic-1-1", kSamples}});
    WriteZip(work + "/unit-size-0.sr",
             {{"metadata", Metadata("samplerate=1 MHz\n", "0")}, {"logic-1-1", kSamples}});
    WriteZip(work + "/no-metadata.sr", {{"logic-1-1", kSamples}});

    put("clk-cs.vcd",
        "$timescale 1 us $end\n$var wire 1 ! MOSI $end\n$var wire 1 \" MISO $end\n"
        "$var wire 1 # CLK_CS $end\n$enddefinitions $end\n#0\n0!\n0\"\n0#\n#3\n1#\n#5\n0#\n#10\n");
    // Both modules have a MOSI, so the bare default name fits two channels while a.MOSI picks one
    // by its scope. The clocks are CLK and clk, alike except for case, so asking for Clk matches
    // both.
    put("two-mosi.vcd",
        "$timescale 1 ns $end\n$scope module a $end\n$var wire 1 ! MOSI $end\n"
        "$var wire 1 \" CLK $end\n$upscope $end\n$scope module b $end\n$var wire 1 # MOSI $end\n"
        "$var wire 1 $ clk $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\n0\"\n0#\n0$\n#10\n"
        "1\"\n");

    put("foreign.settings", "s15:SomeoneElseAnalyzer " + kChannels + "i0 i8 i0 i1 i0 ");
    // Ends after the third of the five numbers that a complete file has after its channels, with a
    // correct tag and correct channels before them.
    put("cut-short.settings", kTag + kChannels + "i0 i8 i0");
    // The second number is raised from 8 to 65, and the rest is as it should be. The case for
    // --bits expects 65 to be refused as well, with 1 to 64 allowed.
    put("out-of-range.settings", kTag + kChannels + "i0 i65 i0 i1 i0 ");
    put("unknown-channel.settings", kTag + "c0 0 1 c0 1 1 c0 2 1 c0 9 1 i0 i8 i0 i1 i0 ");
    put("analog.settings", kTag + "c0 0 0 c0 1 1 c0 2 1 c0 3 1 i0 i8 i0 i1 i0 ");
    put("device.settings", kTag + "c0 0 1 c5 1 1 c0 2 1 c0 3 1 i0 i8 i0 i1 i0 ");
    // resize_file() changes a file that exists and does not create one, so an empty file is made
    // first.
    put("huge.settings", "");
    // 2 MiB, twice the 1 MiB limit that the expected message names.
    fs::resize_file(work + "/huge.settings", std::uintmax_t{2} << 20); // sparse: nothing is written
    put("bomb.sr", SessionBomb(work));
    put("short-chunk.sr", ChunkShorterThanClaimed(work, Metadata("samplerate=1 MHz\n", "1"), kSamples));
    // Serves as a target that cannot be written as a file, and as the folder in folder/../out.txt,
    // a path that resolves only if the folder exists.
    fs::create_directory(work + "/folder");
    // The target is read relative to the folder that holds the link, so it means previous.txt in
    // the work folder wherever the tests run.
    fs::create_symlink("previous.txt", work + "/previous-link.txt");
    put("readonly.txt", "a file its owner made read-only\n");
    fs::permissions(work + "/readonly.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Called when the tests are registered, before any work folder exists, so the rows can only name
// files that PrepareInputs() writes later. Texts from the command are given as fragments, which
// leaves the rest of the message free to change.
std::vector<BadCase> Inputs() {
    return {
        {"MissingFile", {"decode", "nothing.vcd"}, kBadInput, {"nothing.vcd", "No such file"}},
        {"EmptyFile", {"decode", "empty.vcd"}, kBadInput, {"empty.vcd", "empty"}},
        {"AFolder", {"decode", "folder"}, kBadInput, {"folder", "is a folder"}},
        {"PictureNamedVcd", {"decode", "picture.vcd"}, kBadInput, {"picture.vcd", "not a VCD file"}},
        {"SessionNamedVcd", {"decode", "session.vcd"}, kBadInput, {"the content is a sigrok session"}},
        {"TextNamedSr", {"decode", "text.sr"}, kBadInput, {"text.sr", "not a sigrok session"}},
        {"UnknownBytes", {"decode", "unknown.dat"}, kBadInput, {"cannot tell the format", "--format"}},
        {"SessionReadAsVcd", {"decode", "--format", "vcd", "good.sr"}, kBadInput, {"not a VCD file"}},
        {"InfoOfAMissingFile", {"info", "nothing.sr"}, kBadInput, {"nothing.sr", "No such file"}},
        {"ViewOfAnEmptyFile", {"view", "empty.vcd", "-o", "report.html"}, kBadInput, {"empty"}},

        {"VcdCutInTheHeader", {"decode", "vcd-cut-in-header.vcd"}, kBadInput, {"line 6", "truncated"}},
        {"VcdCutAfterTheDefinitions",
         {"decode", "vcd-cut-after-definitions.vcd"},
         kBadInput,
         {"no timestamps"}},
        {"VcdCutInDumpvars", {"decode", "vcd-cut-in-dumpvars.vcd"}, kBadInput, {"truncated", "no $end"}},
        {"VcdCutBeforeAnIdentifier",
         {"decode", "vcd-cut-before-identifier.vcd"},
         kBadInput,
         {"a value without an identifier"}},
        {"VcdCutInATimestamp", {"decode", "vcd-cut-in-timestamp.vcd"}, kBadInput, {"time goes backwards"}},
        {"SrCutAt1", {"decode", "sr-cut-at-1.sr"}, kBadInput, {"sr-cut-at-1.sr", "not a sigrok session"}},
        {"SrCutAt100", {"decode", "sr-cut-at-100.sr"}, kBadInput, {"not a readable sigrok session"}},
        {"SrCutInTheMiddle",
         {"decode", "sr-cut-at-" + std::to_string(Example("trf7970a-init-idle.sr").size() / 2) + ".sr"},
         kBadInput,
         {"not a readable sigrok session"}},
        {"SrCutInTheDirectory",
         {"decode", "sr-cut-at-" + std::to_string(Example("trf7970a-init-idle.sr").size() - 60) + ".sr"},
         kBadInput,
         {"not a readable sigrok session"}},
        {"SrCutByOneByte",
         {"decode", "sr-cut-at-" + std::to_string(Example("trf7970a-init-idle.sr").size() - 1) + ".sr"},
         kBadInput,
         {"not a readable sigrok session"}},
        {"CsvCutInTheHeader", {"decode", "csv-cut-in-header.csv"}, kBadInput, {"no samples"}},
        {"CsvCutInARow",
         {"decode", "csv-cut-in-row.csv"},
         kBadInput,
         {"line 5", "but the header has 5 columns"}},
        {"RawCutInASample",
         {"decode", "odd.bin", "--rate", "1000000", "--unitsize", "2"},
         kBadInput,
         {"byte 4", "truncated", "2-byte sample"}},
        {"RawWithoutARate", {"decode", "odd.bin"}, kBadInput, {"--rate"}},

        {"VcdTimeGoingBackwards",
         {"decode", "backwards.vcd"},
         kBadInput,
         {"line 16", "time goes backwards: #50 after #100"}},
        {"VcdUnknownIdentifier", {"decode", "unknown-identifier.vcd"}, kBadInput, {"unknown identifier '%'"}},
        {"VcdZeroTimescale", {"decode", "zero-timescale.vcd"}, kBadInput, {"bad $timescale '0 ns'"}},
        {"VcdAbsurdTimescale", {"decode", "absurd-timescale.vcd"}, kBadInput, {"bad $timescale '1000 s'"}},
        {"VcdOddTimescale", {"decode", "odd-timescale.vcd"}, kBadInput, {"bad $timescale '7 ns'"}},
        {"VcdTooLongForSampleNumbers", {"decode", "endless.vcd"}, kBadInput, {"too long"}},
        {"SrMissingChunk", {"decode", "missing-chunk.sr"}, kBadInput, {"missing chunk logic-1-2"}},
        {"SrWithoutSampleRate", {"decode", "no-samplerate.sr"}, kBadInput, {"no samplerate", "--rate"}},
        {"SrUnitSizeZero", {"decode", "unit-size-0.sr"}, kBadInput, {"unitsize is 0"}},
        {"SrWithoutMetadata", {"decode", "no-metadata.sr"}, kBadInput, {"no metadata"}},
        {"RateBelowTheMinimum",
         {"decode", "odd.bin", "--rate", "9999"},
         kBadInput,
         {"9999 Hz is below the plug-in's minimum of 10000 Hz"}},
        {"VcdBelowTheMinimum", {"decode", "slow-timescale.vcd"}, kBadInput, {"below the plug-in's minimum"}},
    };
}

// Memory planned, not discovered: a capture whose transitions would pass
// the budget is refused, saying what it holds, before it is read whole.
std::vector<BadCase> Memory() {
    // The same texts are expected from info, view and rf. 33554432 is the number of samples in the
    // bomb, and 64 MiB is how the message renders the 64M given on the command line.
    const std::vector<std::string> bombSays = {"bomb.sr: over the memory budget of 64 MiB", "--max-memory",
                                               "holds 33554432 samples", "MOSI", "would need about"};
    return {
        {"SessionBombInfo", {"info", "bomb.sr", "--max-memory", "64M"}, kBadInput, bombSays},
        {"SessionBombView",
         {"view", "bomb.sr", "-o", "report.html", "--max-memory", "64M"},
         kBadInput,
         bombSays},
        {"SessionBombRf", {"rf", "bomb.sr", "--max-memory", "64M"}, kBadInput, bombSays},
        {"MaxMemoryNotASize",
         {"decode", "good.vcd", "--max-memory", "lots"},
         kBadInput,
         {"--max-memory", "not a size"}},
        {"SrChunkShorterThanClaimed",
         {"decode", "short-chunk.sr"},
         kBadInput,
         {"logic-1-1", "shorter than it claims", "holds 10 bytes", "gives it 20"}},
    };
}

// Most rows use good.vcd, so that the capture cannot be the reason for the failure. Two rows test
// the size limit on settings files in different ways: huge.settings is a regular file whose size
// can be asked for, while /dev/zero has no end and can be refused only by counting what is read.
std::vector<BadCase> Settings() {
    return {
        {"ChannelThatDoesNotExist",
         {"decode", "good.vcd", "--mosi", "NOPE"},
         kBadInput,
         {"no channel named 'NOPE'"}},
        {"ChannelIndexBeyondTheCapture", {"decode", "good.vcd", "--clock", "9"}, kBadInput, {"no channel 9"}},
        {"ClockLeftUnassigned",
         {"decode", "good.vcd", "--clock", "none"},
         kBadInput,
         {"cannot be unassigned"}},
        {"DefaultNameMatchingTwice", {"decode", "two-mosi.vcd"}, kBadInput, {"2 channels match"}},
        {"NameMatchingTwiceInAnyCase",
         {"decode", "two-mosi.vcd", "--mosi", "a.MOSI", "--clock", "Clk", "--miso", "none", "--enable",
          "none"},
         kBadInput,
         {"2 channels are named 'Clk'"}},
        {"OneChannelForTwoLines",
         {"decode", "good.vcd", "--mosi", "CLK"},
         kBadInput,
         {"Please select different channels for each input."}},
        // Its name fits both CLOCK and ENABLE: each line is mapped to it, and
        // the settings dialog refuses one channel for two lines.
        {"OneChannelNamedLikeTwoLines",
         {"decode", "clk-cs.vcd"},
         kBadInput,
         {"Please select different channels for each input."}},
        {"NeitherDataLine",
         {"decode", "good.vcd", "--mosi", "none", "--miso", "none"},
         kBadInput,
         {"Please select at least one input for either MISO or MOSI."}},
        {"WidthNotOffered", {"decode", "good.vcd", "--bits", "65"}, kBadInput, {"allowed values: 1 to 64"}},
        {"ModeNotOffered", {"decode", "good.vcd", "--mode", "7"}, kBadInput, {"--mode 7"}},
        {"ForeignSettingsFile",
         {"decode", "good.vcd", "--settings", "foreign.settings"},
         kBadInput,
         {"foreign.settings", "doesn't belong to us"}},
        {"SettingsFileCutShort",
         {"decode", "good.vcd", "--settings", "cut-short.settings"},
         kBadInput,
         {"holds invalid values"}},
        {"SettingsFileOutOfRange",
         {"decode", "good.vcd", "--settings", "out-of-range.settings"},
         kBadInput,
         {"holds invalid values"}},
        {"SettingsFileNamingAMissingChannel",
         {"decode", "good.vcd", "--settings", "unknown-channel.settings"},
         kBadInput,
         {"ENABLE on channel 9", "channels 0 to 3"}},
        {"SettingsFileMissing",
         {"decode", "good.vcd", "--settings", "nothing.settings"},
         kBadInput,
         {"nothing.settings", "No such file"}},
        {"SettingsFileIsAFolder", {"decode", "good.vcd", "--settings", "folder"}, kBadInput, {"is a folder"}},
        {"SettingsFileOnAnAnalogChannel",
         {"decode", "good.vcd", "--settings", "analog.settings"},
         kBadInput,
         {"the settings file analog.settings puts MOSI on an analog channel"}},
        {"SettingsFileOnAnotherDevice",
         {"decode", "good.vcd", "--settings", "device.settings"},
         kBadInput,
         {"the settings file device.settings puts MISO on device 5", "device 0"}},
        {"SettingsFileEndless",
         {"decode", "good.vcd", "--settings", "/dev/zero"},
         kBadInput,
         {"/dev/zero", "larger than 1 MiB"}},
        {"SettingsFileHuge",
         {"decode", "good.vcd", "--settings", "huge.settings"},
         kBadInput,
         {"huge.settings", "larger than 1 MiB"}},
        {"NoCommand", {}, kBadInput, {"a command is required", "decode"}},
        {"UnknownCommand", {"bogus"}, kBadInput, {"unknown command 'bogus'", "decode"}},
        {"UnknownOption", {"decode", "good.vcd", "--nope"}, kBadInput, {"unknown option --nope"}},
        {"UnknownOptionFirst", {"--bogus"}, kBadInput, {"unknown option --bogus"}},
        {"NoCapture", {"decode"}, kBadInput, {"capture is required"}},
    };
}

// Each of decode's outputs, every row of its plan that has an option, into
// each place it cannot go.
std::vector<BadCase> Outputs() {
    std::vector<BadCase> cases;
    // The cases follow the plan's own table, so an output added there with an option is tested
    // here without a change to this list.
    for (const vornak::OutputRow& row : vornak::OutputRows()) {
        if (row.option == nullptr) continue;
        const char* option = row.option;
        // Skips the two dashes, so --export with IntoAFolder becomes exportIntoAFolder. A test
        // name may hold only letters and digits, and the option must begin with two dashes for
        // this to work.
        const std::string name = std::string(option + 2);
        auto add = [&](const std::string& what, const std::string& target, int status,
                       std::vector<std::string> says) {
            cases.push_back({name + what, {"decode", "good.vcd", option, target}, status, std::move(says)});
        };
        add("IntoAFolder", "folder", kWriteFailure, {"cannot write folder", "Is a directory"});
        add("InAMissingFolder", "nowhere/out.txt", kWriteFailure,
            {"cannot write nowhere/out.txt", "No such file"});
        // No file can be created in /sys, even by root, so the failure comes about whoever runs
        // the tests. Only the path is expected in the message, not the system's reason.
        add("WithoutPermission", "/sys/out.txt", kWriteFailure, {"cannot write /sys/out.txt"});
        // good.vcd carries no RF frame: nothing is written, and writing
        // nothing fills no disk.
        if (row.output != vornak::Output::Rf)
            add("OnAFullDisk", "/dev/full", kWriteFailure,
                {"cannot write /dev/full", "No space left on device"});
        // Expects 2 and not 1: the clash is a mistake in the command line, and it has to be
        // noticed before the output is opened, or the capture would already be lost.
        add("OverTheInput", "good.vcd", kBadInput, {"same file as the input capture"});
        // The capture is empty and the output exists. The output must not be emptied or replaced
        // before the capture has proved readable, which the folder snapshot checks.
        cases.push_back({name + "OverPreviousWithABadCapture",
                         {"decode", "empty.vcd", option, "previous.txt"},
                         kBadInput,
                         {"empty"}});
    }
    cases.push_back({"TwoOutputsIntoOneFile",
                     {"decode", "good.vcd", "--export", "out.txt", "--tabular", "out.txt"},
                     kBadInput,
                     {"same file"}});
    cases.push_back({"TwoOutputsOnStandardOutput",
                     {"decode", "good.vcd", "--frames", "-", "--markers", "-"},
                     kBadInput,
                     {"standard output"}});
    // Found by the checks before the run: nothing is printed first.
    for (const auto& [name, outputs] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"FramesAndExport", {"--frames", "-", "--export", "-"}},
             {"FramesBubblesAndTabular", {"--frames", "-", "--bubbles", "-", "--tabular", "-"}},
             {"ByTwoNames", {"--export", "/dev/stdout", "--frames", "-"}}}) {
        // The case ByTwoNames gives /dev/stdout for one output and - for the other, and they must
        // be recognised as the same place. The shared test body checks that nothing was printed.
        std::vector<std::string> args = {"decode", "good.vcd"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        cases.push_back(
            {name + "OnStandardOutput", args, kBadInput, {"only one output can go to standard output"}});
    }
    // One new file under two spellings, told apart by nothing but the path
    // each resolves to.
    for (const auto& [how, other] : std::vector<std::pair<std::string, std::string>>{
             {"DotSlash", "./out.txt"}, {"UpAndBack", "folder/../out.txt"}, {"Absolute", "{work}/out.txt"}})
        cases.push_back({"OneNewOutputSpelled" + how,
                         {"decode", "good.vcd", "--export", "out.txt", "--tabular", other},
                         kBadInput,
                         {"same file as the --export output"}});
    // Here the file exists already and the two names have nothing in common, so comparing the
    // paths as text would not show the clash. The link has to be followed.
    cases.push_back({"AnOutputAndALinkToIt",
                     {"decode", "good.vcd", "--export", "previous.txt", "--bubbles", "previous-link.txt"},
                     kBadInput,
                     {"same file as the --export output"}});
    // The inputs by device and inode: standard input and the settings file too.
    for (const auto& [command, option] :
         std::vector<std::pair<std::string, std::string>>{{"decode", "--export"}, {"rf", "-o"}})
        cases.push_back({command + "OverTheCaptureReadFromStandardInput",
                         {command, "-", option, "good.vcd"},
                         kBadInput,
                         {"same file as the input capture, read from standard input"},
                         false,
                         "good.vcd"});
    // foreign.settings is also a file that would be refused for its content. The expected message
    // is about the clash, so that has to be reported even though the settings could not be used.
    cases.push_back({"OverTheSettingsFile",
                     {"decode", "good.vcd", "--settings", "foreign.settings", "--export", "foreign.settings"},
                     kBadInput,
                     {"same file as the settings file"}});
    cases.push_back({"ViewOverTheSettingsFile",
                     {"view", "good.vcd", "--settings", "foreign.settings", "-o", "./foreign.settings"},
                     kBadInput,
                     {"same file as the settings file"}});
    // Refused as a shell's redirection refuses it, though the folder would
    // let a rename replace it.
    cases.push_back({"OverAFileTheUserCannotWrite",
                     {"decode", "good.vcd", "--export", "readonly.txt"},
                     kWriteFailure,
                     {"cannot write readonly.txt", "Permission denied"},
                     false,
                     "",
                     true});
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"decode", "good.vcd"},
                                               {"decode", "good.vcd", "--summary"},
                                               {"info", "good.vcd"},
                                               {"plugin"},
                                               {"settings", "show"},
                                               {"settings", "save", "-"},
                                               {"--help"}}) {
        // The name is built from the letters of the arguments alone, since dots and dashes are not
        // allowed in test names. decode good.vcd --summary gives
        // StandardOutputFulldecodegoodvcdsummary. Two commands with the same letters would give
        // the same name, which GoogleTest rejects.
        std::string name = "StandardOutputFull";
        for (const std::string& a : args)
            for (char c : a)
                if (std::isalpha(static_cast<unsigned char>(c))) name += c;
        cases.push_back(
            {name, args, kWriteFailure, {"cannot write standard output", "No space left on device"}, true});
    }
    cases.push_back({"ViewInAMissingFolder",
                     {"view", "good.vcd", "-o", "nowhere/report.html"},
                     kWriteFailure,
                     {"cannot write nowhere/report.html"}});
    cases.push_back({"ViewOverTheInput", {"view", "good.vcd", "-o", "good.vcd"}, kBadInput, {"same file"}});
    // folder.vcd is not among the prepared inputs. The test body creates it when it sees this
    // case's name, so a renamed case would find a path it can write and would no longer fail.
    cases.push_back({"SimulateIntoAFolder",
                     {"simulate", "-o", "folder.vcd", "--samples", "1000"},
                     kWriteFailure,
                     {"cannot write folder.vcd", "Is a directory"}});
    // The target is in /sys, where no file can be created, and not on /dev/full. The row therefore
    // expects no text about space, and it is not skipped where /dev/full does not exist.
    cases.push_back({"SimulateOnAFullDisk",
                     {"simulate", "-o", "/sys/simulated.vcd", "--samples", "1000"},
                     kWriteFailure,
                     {"cannot write /sys/simulated.vcd"}});
    cases.push_back({"SettingsSaveOnAFullDisk",
                     {"settings", "save", "/dev/full"},
                     kWriteFailure,
                     {"cannot write /dev/full", "No space left on device"}});
    return cases;
}

// Runs the rows of all four tables through one test body, so a new bad input needs only a new row
// and, if it reads a new file, a line in PrepareInputs().
class BadInput : public Cli, public ::testing::WithParamInterface<BadCase> {
  protected:
    // Where the file modes bind: root's test runs the command as nobody, in a
    // folder anyone may write; another user's as that user. Why it cannot, where
    // it cannot: no user nobody, or a folder above the build closed to others (a
    // clone in a private temporary folder).
    std::string RunAsUserTheModesBind(Streams& streams, const std::string& work) {
        // An empty result means the case can go on. Any other text is the reason the test gives
        // for skipping. A user other than root is already bound by the modes, so nothing has to
        // change.
        if (geteuid() != 0) return "";
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) return "running as root without a user 'nobody' to run the command as";
        // getpwnam() returns a pointer to storage that a later call may overwrite, so both ids are
        // copied at once.
        streams.uid = nobody->pw_uid;
        streams.gid = nobody->pw_gid;
        // The folder belongs to root, so nobody could not create an output in it. Without this the
        // case could fail for the folder's mode and not for the read-only file it is about.
        fs::permissions(work, fs::perms::all);
        // A trial run with a command that needs no input. If it fails, the user cannot reach the
        // program at all, and the case would report a failure that has nothing to do with the
        // output.
        if (Run({"--version"}, streams).status != 0)
            return "the user 'nobody' cannot run the built command here (a folder above it is closed to "
                   "others)";
        return "";
    }
};

TEST_P(BadInput, IsAnsweredWithStatusAndMessageAndLeavesNothing) {
    const BadCase& c = GetParam();
    // Finds the cases that need /dev/full, either as standard output or as an argument, so that
    // they are skipped on a system without that device.
    const bool full = c.stdoutFull || std::find(c.args.begin(), c.args.end(), "/dev/full") != c.args.end();
    if (full && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    PrepareInputs(Work());
    if (c.name.find("SimulateIntoAFolder") == 0) fs::create_directory(InWork("folder.vcd"));
    Streams streams;
    if (c.stdoutFull) streams.out = "/dev/full";
    if (!c.stdinFile.empty()) streams.in = InWork(c.stdinFile);
    if (c.asNobody) {
        const std::string cannot = RunAsUserTheModesBind(streams, Work());
        if (!cannot.empty()) GTEST_SKIP() << cannot;
    }
    // Taken once everything is prepared, including folder.vcd and the opened mode of the work
    // folder, so a difference found at the end comes from the command.
    const Snapshot before = Take(Work());
    std::vector<std::string> args = c.args;
    // The tables are built before the work folder is known, so a row writes {work} where it needs
    // an absolute path. The six characters are replaced only at the start of an argument, as in
    // {work}/out.txt.
    for (std::string& a : args)
        if (a.compare(0, 6, "{work}") == 0) a.replace(0, 6, Work());
    const Outcome outcome = Run(args, streams);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // Each fragment is checked separately, so one run reports all that are absent, and their order
    // in the message does not matter.
    for (const std::string& part : c.says)
        EXPECT_NE(outcome.err.find(part), std::string::npos) << "no '" << part << "' in: " << outcome.err;
    EXPECT_EQ(outcome.out, "") << "a failed command wrote on standard output";
    EXPECT_EQ(Take(Work()), before) << "the folder changed";
}

// The result becomes the end of the test's name. It must be unique within its own table, but two
// tables may use the same name because each is registered under its own prefix.
std::string NameOf(const ::testing::TestParamInfo<BadCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Inputs, BadInput, ::testing::ValuesIn(Inputs()), NameOf);
INSTANTIATE_TEST_SUITE_P(Settings, BadInput, ::testing::ValuesIn(Settings()), NameOf);
INSTANTIATE_TEST_SUITE_P(Memory, BadInput, ::testing::ValuesIn(Memory()), NameOf);
INSTANTIATE_TEST_SUITE_P(Outputs, BadInput, ::testing::ValuesIn(Outputs()), NameOf);

// Outputs that look like trouble but are written: each where its name
// leads, and never a staging file left, a node replaced or a file made in
// /dev.
struct WrittenCase {
    std::string name;
    std::vector<std::string> args;
    // Not always 0: the case that asks for a new file in /dev expects 1.
    int status;
    // Called after the common inputs are written and after the plain decode has run, just before
    // the command under test.
    std::function<void(const std::string& work)> prepare;
    // The outcome, the work folder and what `decode good.vcd` prints.
    std::function<void(const Outcome&, const std::string&, const std::string&)> check;
    std::string tmpdir{}; // TMPDIR for the command, in the work folder
};

void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

// For cases with nothing to prepare. The test calls `prepare` without asking whether it is set,
// and an empty std::function would throw.
void Nothing(const std::string&) {}

// Under root, a user to own a file the run replaces.
const passwd* OtherOwner() { return geteuid() == 0 ? getpwnam("nobody") : nullptr; }

// 249 characters, within the 255 that common file systems allow for a name. Adding .part. to it
// already makes 255, so a staging name formed by appending that and anything more to the whole
// name could not be created.
const std::string kLongName = std::string(245, 'n') + ".txt";

std::vector<WrittenCase> Written() {
    // The transcript is what a plain decode printed in the same test, so the cases compare two
    // runs of the program and hold no copy of its output.
    const auto onStdout = [](const Outcome& o, const std::string&, const std::string& transcript) {
        EXPECT_EQ(o.out, transcript);
    };
    // Returns a check for the named file. The inner function holds its own copy of `name`, because
    // it is called long after this call has ended.
    const auto intoFile = [](const std::string& name) {
        return [name](const Outcome& o, const std::string& work, const std::string& transcript) {
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(ReadFile(work + "/" + name), transcript) << name;
        };
    };
    // Rows that pass no seventh value leave TMPDIR alone. /dev/null is accepted for two outputs at
    // once, although Outputs() expects the same regular file given twice to be refused.
    return {
        {"ExportToDevStdoutWritesThroughTheRedirection",
         {"decode", "good.vcd", "--export", "/dev/stdout"},
         0,
         Nothing,
         onStdout},
        {"ExportToDevStderr",
         {"decode", "good.vcd", "--export", "/dev/stderr"},
         0,
         Nothing,
         [](const Outcome& o, const std::string&, const std::string& transcript) {
             EXPECT_EQ(o.out, "");
             // An exact comparison: with the transcript sent to standard error, a note added there
             // would mix with it and fail the case.
             EXPECT_EQ(o.err, transcript);
         }},
        {"ViewToDevStdout",
         {"view", "good.vcd", "-o", "/dev/stdout"},
         0,
         Nothing,
         [](const Outcome& o, const std::string&, const std::string&) {
             // The page must begin with these 15 characters and end with the closing tag and its
             // line end. The note about what was written belongs on standard error, or it would
             // become part of the page.
             EXPECT_EQ(o.out.compare(0, 15, "<!DOCTYPE html>"), 0) << o.out.substr(0, 100);
             EXPECT_EQ(o.out.compare(o.out.size() - 8, 8, "</html>\n"), 0) << "a note after the page";
             EXPECT_NE(o.err.find("wrote /dev/stdout"), std::string::npos) << o.err;
         }},
        {"ALinkIsFollowedAndItsTargetWritten",
         {"decode", "good.vcd", "--export", "link.txt"},
         0,
         [](const std::string& work) {
             fs::create_directory(work + "/real");
             WriteFile(work + "/real/target.txt", "old\n");
             fs::create_symlink("real/target.txt", work + "/link.txt");
         },
         [](const Outcome& o, const std::string& work, const std::string& transcript) {
             EXPECT_EQ(o.out, "");
             // Replacing a file by renaming another over it would, when given the link's name, put
             // a regular file where the link was and leave the target old. These checks tell the
             // two apart.
             EXPECT_TRUE(fs::is_symlink(work + "/link.txt"));
             EXPECT_EQ(fs::read_symlink(work + "/link.txt"), "real/target.txt");
             EXPECT_EQ(ReadFile(work + "/real/target.txt"), transcript);
         }},
        {"NothingIsMadeInDev",
         {"decode", "good.vcd", "--export", "/dev/vornak-no-such-device"},
         1,
         Nothing,
         [](const Outcome& o, const std::string&, const std::string&) {
             EXPECT_NE(o.err.find("makes no files in /dev"), std::string::npos) << o.err;
             std::error_code ignored;
             // remove() returns true only if there was something to remove, so this line detects a
             // file made by mistake and also clears it away. The error code keeps it from
             // throwing.
             EXPECT_FALSE(fs::remove("/dev/vornak-no-such-device", ignored)) << "a file was made in /dev";
         }},
        {"TheNullDeviceForTwoOutputs",
         {"decode", "good.vcd", "--export", "/dev/null", "--tabular", "/dev/null"},
         0,
         Nothing,
         [](const Outcome& o, const std::string&, const std::string&) { EXPECT_EQ(o.out + o.err, ""); }},
        {"ALongNameIsKeptWhole",
         {"decode", "good.vcd", "--export", kLongName},
         0,
         Nothing,
         intoFile(kLongName)},
        // The owner is given away only by root: another user's run keeps the mode.
        {"AReplacedFileKeepsItsModeAndOwner",
         {"decode", "good.vcd", "--export", "private.txt"},
         0,
         [](const std::string& work) {
             WriteFile(work + "/private.txt", "old\n");
             // Mode 0600 is narrower than what a new file commonly gets, so a file that was made
             // afresh and not given the old mode would show.
             fs::permissions(work + "/private.txt", fs::perms::owner_read | fs::perms::owner_write);
             if (const passwd* other = OtherOwner()) {
                 // An ASSERT leaves only this function when it fails. The test still runs the
                 // command, and the failure is already recorded.
                 ASSERT_EQ(chown((work + "/private.txt").c_str(), other->pw_uid, other->pw_gid), 0);
             }
         },
         [intoFile](const Outcome& o, const std::string& work, const std::string& transcript) {
             // Checks the content first by building the ordinary file check and calling it with
             // the same arguments.
             intoFile("private.txt")(o, work, transcript);
             struct stat info {};
             ASSERT_EQ(stat((work + "/private.txt").c_str(), &info), 0);
             // st_mode also holds the file type. The mask keeps the permission bits together with
             // the set-id and sticky bits, so the comparison shows that none of these was added.
             EXPECT_EQ(info.st_mode & 07777, 0600u);
             const passwd* other = OtherOwner();
             EXPECT_EQ(info.st_uid, other != nullptr ? other->pw_uid : geteuid());
             if (other != nullptr) {
                 EXPECT_EQ(info.st_gid, other->pw_gid);
             }
         }},
        // Streamed as it is made: no temporary folder is needed, even one
        // that cannot be written.
        {"StandardOutputNeedsNoTemporaryFile",
         {"decode", "good.vcd"},
         0,
         Nothing,
         onStdout,
         "no-such-folder"},
        {"SomePacketsOnStandardOutputNeedNoTemporaryFile",
         {"decode", "good.vcd", "--mosi", "none", "--packets", "1-2"},
         0,
         Nothing,
         [](const Outcome& o, const std::string&, const std::string&) {
             // The header is 29 characters with its line end, and the rows are compared from there
             // on.
             EXPECT_EQ(o.out.compare(0, 29, "Time [s],Packet ID,MOSI,MISO\n"), 0) << o.out;
             // The MOSI column is empty since the line was unassigned. Packets 1-2 give three rows
             // because packet 2 has two words.
             EXPECT_EQ(o.out.substr(29), "0.001025500,1,,0x00\n0.001230500,2,,0x00\n0.001235250,2,,0x00\n");
         },
         "no-such-folder"},
    };
}

class WrittenOutput : public Cli, public ::testing::WithParamInterface<WrittenCase> {};

// A command that replaced a link in /dev (run by root) would break every
// program on the machine that writes to it: the link is put back, and the
// test fails.
void ExpectLinkKept(const std::string& link, const std::string& was) {
    // An empty `was` means the path was not a link before the run, so there is nothing to compare
    // or restore.
    if (was.empty() || fs::is_symlink(link)) return;
    ADD_FAILURE() << link << " was replaced by a file";
    std::error_code ignored;
    // The file has to go before the link can be made again under the same name. Errors are ignored
    // because the failure is already reported.
    fs::remove(link, ignored);
    fs::create_symlink(was, link, ignored);
}

// Gives an empty string for anything that is not a link, which ExpectLinkKept() takes as nothing
// to restore.
std::string LinkTarget(const std::string& link) {
    std::error_code ignored;
    return fs::is_symlink(link) ? fs::read_symlink(link, ignored).string() : std::string();
}

TEST_P(WrittenOutput, GoesWhereItsNameLeadsAndLeavesNoStagingFile) {
    const WrittenCase& c = GetParam();
    PrepareInputs(Work());
    // The reference for the checks. It runs before `prepare`, and the test stops if it fails,
    // since a comparison with a failed run would mean nothing.
    const Outcome plain = Run({"decode", "good.vcd"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    c.prepare(Work());
    // Read before the command under test runs, because a replaced link no longer tells where it
    // led.
    const std::string stdoutLink = LinkTarget("/dev/stdout"), stderrLink = LinkTarget("/dev/stderr");
    Streams streams;
    if (!c.tmpdir.empty()) streams.tmpdir = InWork(c.tmpdir);
    const Outcome outcome = Run(c.args, streams);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    c.check(outcome, Work(), plain.out);
    ExpectLinkKept("/dev/stdout", stdoutLink);
    ExpectLinkKept("/dev/stderr", stderrLink);
    // Other new files are expected here, so the folder is not compared with an earlier snapshot as
    // in BadInput. Only names that contain .part. are refused.
    for (const auto& [name, bytes] : Take(Work()))
        EXPECT_EQ(name.find(".part."), std::string::npos) << "a staging file was left: " << name;
}

INSTANTIATE_TEST_SUITE_P(Outputs, WrittenOutput, ::testing::ValuesIn(Written()),
                         [](const ::testing::TestParamInfo<WrittenCase>& p) { return p.param.name; });

// A file cut at a line end cannot be told from a shorter capture, but one cut
// inside its last line says so beside the result it still gives.
struct CutShort {
    std::string name;
    std::vector<std::string> args;
};

class CutInTheLastLine : public Cli, public ::testing::WithParamInterface<CutShort> {};

TEST_P(CutInTheLastLine, DecodesWithAWarning) {
    // Both files lack just their final byte, so the last line is complete to the eye but has no
    // line end. The reader cannot know whether more of that line was to follow.
    PrepareInputs(Work());
    const Outcome outcome = Run(GetParam().args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("warning"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("may be cut short"), std::string::npos) << outcome.err;
    // The warning must not take the place of the result. What the result says is not checked here.
    EXPECT_FALSE(outcome.out.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, CutInTheLastLine,
                         ::testing::Values(CutShort{"Vcd", {"decode", "vcd-cut-before-last-line-end.vcd"}},
                                           CutShort{"Csv", {"decode", "csv-cut-before-last-line-end.csv"}}),
                         [](const ::testing::TestParamInfo<CutShort>& p) { return p.param.name; });

// Root writes anywhere the file modes forbid, so this one means something
// only for other users; /sys above stands for it under root.
TEST_F(Cli, AnOutputInAFolderWithoutWritePermissionIsAWriteFailure) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not bind";
    PrepareInputs(Work());
    fs::create_directory(InWork("locked"));
    // The owner may list and enter the folder but not create anything in it, so the failure comes
    // from making the file and not from finding the folder.
    fs::permissions(InWork("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // Taken after the locked folder is made, so that folder is part of what must stay the same.
    const Snapshot before = Take(Work());
    const Outcome outcome = Run({"decode", "good.vcd", "--export", "locked/out.txt"});
    EXPECT_EQ(outcome.status, kWriteFailure);
    EXPECT_NE(outcome.err.find("Permission denied"), std::string::npos) << outcome.err;
    EXPECT_EQ(Take(Work()), before);
}

} // namespace
} // namespace clitest
