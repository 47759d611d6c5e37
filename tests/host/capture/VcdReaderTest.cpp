// VCD: declarations, value changes, and the choice of a 32-bit sample rate
// from the timescale.
#include <gmock/gmock.h>

#include "ReaderFixture.h"

namespace readertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string Vcd(const std::string& timescale, const std::string& vars, const std::string& body) {
    return "$date today $end\n$version test $end\n$timescale " + timescale +
           " $end\n$scope module top $end\n" + vars + "$upscope $end\n$enddefinitions $end\n" + body;
}

// Gives the VCD tests their own suite name and a base for the parameterised suites below.
class VcdTest : public ReaderTest {};

// One declaration on one line; its identifier is the exclamation mark, so 1! in a body sets line a
// high.
const std::string kVar = "$var wire 1 ! a $end\n";

// A vector becomes one line per bit, lowest bit first. b0101 sets nib[0] and nib[2] high; b1100 at
// 20 then changes nib[0] and nib[3] and leaves the other two. The real variable makes no line, and
// its value leads to the warning about values that are not bits. One sample lasts 1 ns, so sample
// numbers equal timestamps.
TEST_F(VcdTest, ReadsScalarsVectorsAndSkipsValuesThatAreNotBits) {
    const std::string path =
        Write("small.vcd", Vcd("1 ns",
                               "$var wire 1 ! MOSI $end\n$var wire 1 \" CLK $end\n"
                               "$var reg 4 # nib [3:0] $end\n$var real 64 r volts $end\n",
                               "#0\n$dumpvars\n1!\n0\"\nb0101 #\nr1.5 r\n$end\n"
                               "#10\n1\"\n0!\n#20\n0\"\nb1100 #\n#25\n"));
    const auto capture = Read(path);
    EXPECT_EQ(capture->format, "vcd");
    EXPECT_EQ(capture->sampleRate, 1000000000u);
    // The closing #25 carries no values: it is the end, after sample 24.
    EXPECT_EQ(capture->sampleCount, 25u);
    EXPECT_EQ(capture->triggerSample, 0u);
    EXPECT_THAT(Names(*capture), ElementsAre("MOSI", "CLK", "nib[0]", "nib[1]", "nib[2]", "nib[3]"));
    EXPECT_EQ(LineNamed(*capture, "MOSI").initial, BIT_HIGH);
    EXPECT_THAT(LineNamed(*capture, "MOSI").transitions, ElementsAre(10));
    EXPECT_EQ(LineNamed(*capture, "CLK").initial, BIT_LOW);
    EXPECT_THAT(LineNamed(*capture, "CLK").transitions, ElementsAre(10, 20));
    EXPECT_EQ(LineNamed(*capture, "nib[0]").initial, BIT_HIGH);
    EXPECT_THAT(LineNamed(*capture, "nib[0]").transitions, ElementsAre(20));
    EXPECT_THAT(LineNamed(*capture, "nib[1]").transitions, IsEmpty());
    EXPECT_EQ(LineNamed(*capture, "nib[2]").initial, BIT_HIGH);
    EXPECT_THAT(LineNamed(*capture, "nib[2]").transitions, IsEmpty());
    EXPECT_THAT(LineNamed(*capture, "nib[3]").transitions, ElementsAre(20));
    EXPECT_TRUE(HasWarning(*capture, "not bits"));
}

// sigrok puts a timestamp and its changes on one line; an ascending range puts
// bit 0 first; short values extend with 0, or with x.
TEST_F(VcdTest, ReadsChangesOnTheTimestampLineAndAscendingRanges) {
    // One sample lasts 1 us, so the timestamps are sample numbers here as well, and the closing #9
    // without values gives nine samples.
    const std::string path =
        Write("line.vcd", Vcd("1 us", "$var wire 3 % bus [0:2] $end\n$var wire 1 ! a $end\n",
                              "#0 b011 % 0!\n#4 b1 % 1!\n#6 bx %\n#9\n"));
    const auto capture = Read(path);
    EXPECT_EQ(capture->sampleRate, 1000000u);
    EXPECT_EQ(capture->sampleCount, 9u);
    // b011 on [0:2]: bus[0]=0, bus[1]=1, bus[2]=1; b1 means b001: bus[2]=1 only.
    EXPECT_EQ(LineNamed(*capture, "bus[0]").initial, BIT_LOW);
    EXPECT_THAT(LineNamed(*capture, "bus[0]").transitions, IsEmpty());
    EXPECT_EQ(LineNamed(*capture, "bus[1]").initial, BIT_HIGH);
    EXPECT_THAT(LineNamed(*capture, "bus[1]").transitions, ElementsAre(4));
    EXPECT_THAT(LineNamed(*capture, "bus[2]").transitions, IsEmpty());
    EXPECT_THAT(LineNamed(*capture, "a").transitions, ElementsAre(4));
    // A lone x is extended to the full width, so bx on three bits counts as three values; the
    // levels stay as they were.
    EXPECT_TRUE(HasWarning(*capture, "3 values x or z"));
}

// A file cut inside its last line: the token the cut went through is left
// out, since it may be part of a longer one, and what is whole is read.
TEST_F(VcdTest, ACutFileReadsWhatIsWholeAndSaysWhereItEnds) {
    // Each body ends without a newline, which is what marks the file as cut. The token is the
    // piece that the warning must quote as left out.
    struct Cut {
        const char* what;
        std::string body;
        U64 samples;
        std::vector<U64> transitions;
        const char* token;
    };
    // In the first case the value at 100 needs a sample of its own, hence 101 samples. In the
    // other two the vector is not applied, because its identifier is absent or may be incomplete;
    // #20 then has no value and ends the capture at 20 samples.
    const Cut cuts[] = {
        {"in a timestamp", "#0 1!\n#10 0!\n#100\n1!\n#22", 101, {10, 100}, "#22"},
        {"after a vector value", "#0 1!\n#10 0!\n#20 b1", 20, {10}, "b1"},
        {"in an identifier", "#0 1!\n#10 0!\n#20 b1 !", 20, {10}, "!"},
    };
    for (const Cut& c : cuts) {
        const std::string text = Vcd("1 ns", "$var wire 1 ! a $end\n", c.body);
        const auto capture = Read(Write("cut.vcd", text));
        EXPECT_EQ(capture->sampleCount, c.samples) << c.what;
        EXPECT_EQ(LineNamed(*capture, "a").transitions, c.transitions) << c.what;
        // The byte position counts the whole text, header included.
        EXPECT_TRUE(HasWarning(*capture, "truncated at byte " + std::to_string(text.size()))) << c.what;
        EXPECT_TRUE(HasWarning(*capture, std::string("last token '") + c.token + "' is left out")) << c.what;
    }
}

// CLK is declared in two scopes under different identifiers, so both get their path, while MOSI is
// unique and stays bare. CLK_ALIAS uses an identifier that is already declared, so it adds no line
// and no name.
TEST_F(VcdTest, NamesRepeatedReferencesByTheirScopePath) {
    const std::string path =
        Write("scopes.vcd", "$timescale 1ns $end\n$scope module top $end\n"
                            "$scope module a $end\n$var wire 1 ! CLK $end\n$upscope $end\n"
                            "$scope module b $end\n$var wire 1 \" CLK $end\n"
                            "$var wire 1 # MOSI $end\n$var wire 1 ! CLK_ALIAS $end\n"
                            "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0 0! 0\" 0#\n#1\n");
    EXPECT_THAT(Names(*Read(path)), ElementsAre("top.a.CLK", "top.b.CLK", "MOSI"));
}

// A scope lies inside the one before it: each is kept once, and its path is
// spelled out only in the names that need it to be told apart.
TEST_F(VcdTest, DeepScopesAreKeptOnceAndSpelledOutWhereNamesRepeat) {
    // The scope names repeat every ten levels, so a scope can be told apart only by its whole
    // path, not by its own name.
    const int depth = 2000;
    std::string header = "$timescale 1ns $end\n$var wire 64 ! bus [63:0] $end\n";
    std::string path;
    for (int i = 0; i < depth; ++i) {
        header += "$scope module s" + std::to_string(i % 10) + " $end\n";
        path += (i == 0 ? "s" : ".s") + std::to_string(i % 10);
    }
    header += "$var wire 64 \" bus [63:0] $end\n";
    for (int i = 0; i < depth; ++i)
        header += "$upscope $end\n";
    // A single digit is extended with zeros to all 64 bits, so two short values set every line of
    // both buses.
    const auto capture = Read(Write("deep.vcd", header + "$enddefinitions $end\n#0 b0 ! b0 \"\n#1\n"));
    ASSERT_EQ(capture->lines.size(), 128u);
    // The first bus is declared outside any scope, so its path is empty and its name stays bare
    // even though the reference repeats.
    EXPECT_EQ(capture->lines[0].name, "bus[0]");
    // Compared whole, not printed: the path is 6000 characters long.
    EXPECT_TRUE(capture->lines[64].name == path + ".bus[0]");
    EXPECT_TRUE(capture->lines[127].name == path + ".bus[63]");
}

// Sections nothing reads ($comment, $date, ...) are passed over a word at a
// time, and a line longer than any buffer is read in parts: a comment of
// 80 MiB on one line (more than the 64 MiB a line may take in a buffer).
TEST_F(VcdTest, ALongCommentOnOneLineTakesNoMoreMemoryThanAShortOne) {
    std::string comment = "$comment ";
    // Half a mebibyte of letters and half of spaces: one very long word followed by one very long
    // gap, so both have to be passed over in parts.
    const std::string mebibyte =
        std::string(std::size_t{1} << 19, 'w') + std::string(std::size_t{1} << 19, ' ');
    for (int i = 0; i < 80; ++i)
        comment += mebibyte;
    // A $date section over several lines follows on the same line as the comment's end, and the
    // normal header comes after it, so skipping must stop exactly at each $end.
    comment += " $end $date\n many\n lines $end ";
    const auto capture = Read(Write("comment.vcd", comment + Vcd("1 ns", kVar, "#0 0!\n#5 1!\n#9\n")));
    EXPECT_EQ(capture->sampleCount, 9u);
    EXPECT_THAT(capture->lines[0].transitions, ElementsAre(5));
}

// Some editors put a UTF-8 byte-order mark before text: it is passed over,
// also where the content alone tells the format.
TEST_F(VcdTest, AByteOrderMarkBeforeTheHeaderIsPassedOver) {
    const std::string vcd = Vcd("1 ns", kVar, "#0 0!\n#5 1!\n#9\n");
    for (const char* name : {"marked.vcd", "marked"}) {
        const auto capture = Read(Write(name, "\xEF\xBB\xBF" + vcd));
        EXPECT_EQ(capture->format, "vcd");
        EXPECT_THAT(capture->lines[0].transitions, ElementsAre(5));
    }
}

// A body for one line with the identifier !, and the first level, changes and warning it must
// give.
struct LevelCase {
    const char* what;
    const char* body;
    BitState initial;
    std::vector<U64> transitions;
    const char* warning; // "" = none about x
};

class VcdLevels : public VcdTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(VcdLevels, FollowTheValueChanges) {
    const LevelCase& c = GetParam();
    const auto capture = Read(Write("levels.vcd", Vcd("1 ns", "$var wire 1 ! a $end\n", c.body)));
    const auto& line = LineNamed(*capture, "a");
    EXPECT_EQ(line.initial, c.initial);
    EXPECT_EQ(line.transitions, c.transitions);
    if (*c.warning != '\0') {
        EXPECT_TRUE(HasWarning(*capture, c.warning)) << c.warning;
    } else {
        // Without an expected warning the test makes sure that no x or z was counted, which is how
        // dropped values differ from ignored ones.
        EXPECT_FALSE(HasWarning(*capture, "x or z"));
    }
}

// A change is judged by the level left at the end of a time: 1 and then 0 at time 10 leave the
// line at 0, as before, so nothing is recorded. An x gives no level, so with x at 0 and 1 at 7 the
// line counts as high from the start and 7 is no change. Values inside $dumpoff are dropped
// without a warning, and the level holds until $dumpon gives a new one at 20. The strengths l and
// H are read as 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, VcdLevels,
    ::testing::Values(
        LevelCase{"x and z keep the level",
                  "#0 0!\n#5 x!\n#10 1!\n#15 z!\n#20 0!\n#30\n",
                  BIT_LOW,
                  {10, 20},
                  "2 values x or z"},
        LevelCase{"dumpoff values are dropped",
                  "#0 1!\n#10 $dumpoff x! $end\n#20 $dumpon 0! $end\n#30\n",
                  BIT_HIGH,
                  {20},
                  ""},
        LevelCase{"two changes at one time cancel", "#0 0!\n#10 1! 0!\n#20 1!\n#30\n", BIT_LOW, {20}, ""},
        LevelCase{
            "repeated levels are no change", "#0 1!\n#10 1!\n#20 0!\n#20 0!\n#30\n", BIT_HIGH, {20}, ""},
        LevelCase{"the first level given is the initial one",
                  "#0 x!\n#7 1!\n#9 0!\n#12\n",
                  BIT_HIGH,
                  {9},
                  "1 values x or z"},
        LevelCase{"values before a timestamp are at time 0",
                  "$comment note $end\n1!\n#4 0!\n#8\n",
                  BIT_HIGH,
                  {4},
                  ""},
        LevelCase{"level-named strengths", "#0 l!\n#3 H!\n#5\n", BIT_LOW, {3}, ""}),
    CaseName<LevelCase>);

// The line toggles at each time; `end` is the last timestamp, which carries
// no value and so marks the end (unless a change is rounded onto it).
struct RateCase {
    const char* timescale;
    std::vector<U64> times;
    U64 end;
    // Goes into the rate option; 0 leaves the choice of the rate to the reader.
    U32 forcedRate;
    U32 rate;
    // The expected changes as sample numbers at the chosen rate, not in units of the timescale.
    std::vector<U64> samples;
    U64 sampleCount;
    bool warns;
};

class VcdRates : public VcdTest, public ::testing::WithParamInterface<RateCase> {};

// The line starts low at time 0 and takes the opposite level at each listed time, so every time is
// a real change before rounding.
TEST_P(VcdRates, OneSamplePerUnitElseTheCoarsestExactUnitElseRoundedAtOneGigahertz) {
    const RateCase& c = GetParam();
    std::string body = "#0 0!\n";
    char level = '1';
    for (U64 t : c.times) {
        body += "#" + std::to_string(t) + " " + level + "!\n";
        level = level == '1' ? '0' : '1';
    }
    body += "#" + std::to_string(c.end) + "\n";
    vornak::ReadOptions options;
    options.rate = c.forcedRate;
    const auto capture = Read(Write("rate.vcd", Vcd(c.timescale, "$var wire 1 ! a $end\n", body)), options);
    EXPECT_EQ(capture->sampleRate, c.rate);
    EXPECT_EQ(capture->lines[0].transitions, c.samples);
    EXPECT_EQ(capture->sampleCount, c.sampleCount);
    // Checks both directions: a rounding warning must appear where it is expected and must be
    // absent where the times fit exactly.
    EXPECT_EQ(HasWarning(*capture, "rounded"), c.warns);
}

// In the 100 ps case the largest step that divides all times is 625 units, or 62.5 ns, which gives
// 16 MHz and samples 1, 2, 5 and end 10. With 10 fs the step is 50000 units, half a nanosecond,
// hence 2 GHz. When rounding, 1500 ps becomes sample 2. Of 1000, 1200 and 1400 ps all three land
// on sample 1, where the line ends high, so one change is left. At a forced 1 MHz, 2500 ns rounds
// to sample 3, the same as the end, so the count grows to 4.
INSTANTIATE_TEST_SUITE_P(
    Rules, VcdRates,
    ::testing::Values(RateCase{"1 ns", {100, 250}, 300, 0, 1000000000u, {100, 250}, 300, false},
                      RateCase{"10 us", {3, 7}, 9, 0, 100000u, {3, 7}, 9, false},
                      RateCase{"1 s", {2}, 5, 0, 1u, {2}, 5, false},
                      // 100 ps does not fit; every time is a multiple of 62.5 ns.
                      RateCase{"100 ps", {625, 1250, 3125}, 6250, 0, 16000000u, {1, 2, 5}, 10, false},
                      RateCase{"1 ps", {1000, 3000}, 5000, 0, 1000000000u, {1, 3}, 5, false},
                      RateCase{"10 fs", {100000, 250000}, 400000, 0, 2000000000u, {2, 5}, 8, false},
                      // Units above a second: whole seconds.
                      RateCase{"100 s", {1, 3}, 4, 0, 1u, {100, 300}, 400, false},
                      // No exact rate fits: nanoseconds, rounded half up.
                      RateCase{"1 ps", {1500, 2600, 4000}, 10001, 0, 1000000000u, {2, 3, 4}, 10, true},
                      // A pulse shorter than a sample vanishes.
                      RateCase{"1 ps", {1000, 1200, 1400, 3000}, 4001, 0, 1000000000u, {1, 3}, 4, true},
                      // --rate resamples; a change rounded onto the end keeps a sample after it.
                      RateCase{"1 ns", {1000, 2500}, 3000, 1000000u, 1000000u, {1, 3}, 4, true},
                      RateCase{"1 ns", {1000, 2000}, 3000, 1000000u, 1000000u, {1, 2}, 3, false}));

// Unlike the level cases this holds the whole file, because many of the faults lie in the header.
struct BadCase {
    const char* what;
    std::string content;
    std::vector<std::string> words;
};

class VcdBad : public VcdTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(VcdBad, IsRefusedWithTheProblemAndWhere) {
    const std::string path = Write("bad.vcd", GetParam().content);
    std::vector<std::string> words = GetParam().words;
    // The file's path is expected in every message, next to the words of the case.
    words.push_back(path);
    EXPECT_TRUE(MentionsAll(ReadError(path), words));
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, VcdBad,
    ::testing::Values(
        BadCase{"empty", "", {"empty"}},
        BadCase{"unknown section cut off", "$$ nothing here\n", {"truncated", "$$"}},
        BadCase{"wrong header", "hello world\n", {"not a VCD file", "hello"}},
        BadCase{"text in the header", "$timescale 1ns $end\nwire a\n", {"line 2", "expected a $ keyword"}},
        BadCase{"header truncated",
                "$timescale 1ns $end\n$scope module m $end\n" + kVar,
                {"truncated", "$enddefinitions"}},
        BadCase{"var truncated", "$timescale 1ns $end\n$var wire 1 ! a", {"truncated", "$var"}},
        BadCase{"incomplete var", "$var wire 1 $end\n$enddefinitions $end\n", {"line 1", "incomplete $var"}},
        BadCase{"bad var size", "$var wire 0 ! a $end\n$enddefinitions $end\n", {"size", "'0'"}},
        BadCase{"unknown var type",
                "$var blob 1 ! a $end\n$enddefinitions $end\n",
                {"unknown $var type", "blob"}},
        BadCase{"zero timescale", Vcd("0 ns", kVar, "#0 1!\n"), {"line 3", "$timescale", "0 ns"}},
        BadCase{"absurd timescale factor", Vcd("1000 ns", kVar, "#0 1!\n"), {"$timescale", "1000 ns"}},
        BadCase{"absurd timescale unit", Vcd("1 xs", kVar, "#0 1!\n"), {"$timescale", "1 xs"}},
        BadCase{"upscope without scope", "$upscope $end\n", {"$upscope"}},
        BadCase{"no channels", Vcd("1 ns", "$var real 64 r v $end\n", "#0 r1 r\n"), {"no channels"}},
        BadCase{"no timestamps", Vcd("1 ns", kVar, "1!\n"), {"no timestamps"}},
        BadCase{"bad timestamp", Vcd("1 ns", kVar, "#0 1!\n#12a\n"), {"line 9", "bad timestamp", "#12a"}},
        BadCase{"negative timestamp", Vcd("1 ns", kVar, "#-5\n"), {"bad timestamp", "#-5"}},
        BadCase{"huge timestamp", Vcd("1 ns", kVar, "#99999999999999999999\n"), {"bad timestamp"}},
        BadCase{"time backwards",
                Vcd("1 ns", kVar, "#0 1!\n#10 0!\n#5 1!\n"),
                {"line 10", "backwards", "#5", "#10"}},
        BadCase{"unknown identifier",
                Vcd("1 ns", kVar, "#0 1!\n#3 0%\n"),
                {"line 9", "unknown identifier", "'%'"}},
        BadCase{"value without identifier", Vcd("1 ns", kVar, "#0 1\n"), {"without an identifier"}},
        BadCase{"not a value", Vcd("1 ns", kVar, "#0 2!\n"), {"unexpected", "2!"}},
        BadCase{"vector value too wide",
                Vcd("1 ns", "$var wire 4 # n $end\n", "#0 b10101 #\n"),
                {"5 bits", "4-bit"}},
        BadCase{
            "bad vector digit", Vcd("1 ns", "$var wire 4 # n $end\n", "#0 b10a1 #\n"), {"bad vector value"}},
        BadCase{"vector cut off",
                Vcd("1 ns", "$var wire 4 # n $end\n", "#0 b1010\n"),
                {"truncated at byte", "without an identifier"}},
        BadCase{"dumpvars cut off", Vcd("1 ns", kVar, "#0\n$dumpvars\n1!\n"), {"truncated", "$end"}},
        BadCase{"real value on a bit", Vcd("1 ns", kVar, "#0 r1.5 !\n"), {"real or string"}}),
    CaseName<BadCase>);

// Files bigger than one read block: changes and line numbers stay right
// across the block boundaries.
TEST_F(VcdTest, LongFilesKeepTheirChangesAndLineNumbersAcrossBlocks) {
    // Change i comes at time 3i, odd ones going high and even ones low, so every value differs
    // from the one before and none is lost as a repeat.
    std::string body;
    const U64 changes = 700000; // about 9 MB
    for (U64 i = 1; i <= changes; ++i)
        body += "#" + std::to_string(i * 3) + "\n" + (i % 2 ? "1!" : "0!") + "\n";
    const std::string good = Vcd("1 ns", kVar, "#0 0!\n" + body);
    const auto capture = Read(Write("long.vcd", good));
    ASSERT_EQ(capture->lines[0].transitions.size(), changes);
    // Index 123456 holds change number 123457, at 370371; a change lost or doubled at a block
    // boundary before it would shift this value.
    EXPECT_EQ(capture->lines[0].transitions[123456], 123457u * 3);
    // The last timestamp carries a value, so one sample has to follow the change: 2100000 + 1.
    EXPECT_EQ(capture->sampleCount, changes * 3 + 1);

    const U64 lines = 8 + 2 * changes;
    const std::string path = Write("long-bad.vcd", good + "#1\n");
    EXPECT_TRUE(MentionsAll(ReadError(path), {"line " + std::to_string(lines + 1), "backwards"}));
}

} // namespace
} // namespace readertest
