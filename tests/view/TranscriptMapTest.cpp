// Matching the export's lines with the frames they describe.
#include <gtest/gtest.h>

#include <AnalyzerHelpers.h>

#include "host/session/view/TranscriptMap.h"

namespace vornak::view {
namespace {

// Tests MapTranscript, which turns the lines of an export into rows and finds the frames behind
// each one. Without a transaction list a row is placed by the time written in its line, and the
// data lines below it extend its frame count. With a matching list the transactions decide
// instead. The helpers build lines in the transcript's layout and reduce the parallel columns of
// TranscriptRows to small Row triples, so that a table of cases can state the expected result
// briefly.
constexpr U32 kRate = 24000000;
// Data lines carry 65 blanks before their star; a line with neither this indent nor a transaction
// head counts as stray.
const std::string kIndent(65, ' ');

struct Row {
    U64 first, frames, data;
    bool operator==(const Row& o) const { return first == o.first && frames == o.frames && data == o.data; }
};
// Lets GoogleTest print readable triples when two row lists differ.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.first << ", " << r.frames << ", " << r.data << "}";
}

// A transaction line as the transcript writes it, timed at `sample`.
std::string TxLine(U64 sample, const std::string& rest) {
    // The head is 34 characters long here: 8 up to the time, 12 for a time such as 0.0000100000,
    // and 14 for the duration with its blanks.
    return "[0000]  " + TranscriptTime(sample, 0, kRate) + "    +1.000us  " + rest;
}
std::string DataLine(const std::string& text) { return kIndent + " * " + text; }

// Frame f starts at 240 * (f + 1): 10 us apart.
struct MapCase {
    // Becomes part of the test's name, so it may hold just letters, digits and underscores, and
    // must not repeat.
    const char* name;
    U64 frameCount;
    // Indices into the frames; each must be below frameCount, as Map writes to flags without a
    // check.
    std::vector<U64> errorFrames;
    std::vector<std::string> lines;
    std::vector<Row> rows;
};

// The columns of TranscriptRows run in parallel, so one index reads the same row from all of them.
std::vector<Row> Rows(const TranscriptRows& t) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < t.heads.size(); ++i)
        rows.push_back({t.firstFrame[i], t.frameCount[i], t.dataCount[i]});
    return rows;
}

class MapTranscriptTest : public testing::TestWithParam<MapCase> {
  protected:
    // Appends to the fixture's vectors, so it may be called once per test; GoogleTest builds a new
    // fixture for each case.
    TranscriptRows Map(const MapCase& c) {
        for (U64 f = 0; f < c.frameCount; ++f) {
            starts.push_back(240 * (f + 1));
            flags.push_back(0);
        }
        for (U64 f : c.errorFrames)
            flags[f] = 0x81;
        return MapTranscript(c.lines, FrameTimes{starts, flags, 0, kRate}, strings);
    }
    std::vector<U64> starts;
    std::vector<U8> flags;
    StringTable strings;
};

TEST_P(MapTranscriptTest, GivesEachRowItsFrames) {
    const MapCase& c = GetParam();
    EXPECT_EQ(Rows(Map(c)), c.rows);
}

// A row covers its address frame plus one frame per data line: the read at sample 960 starts at
// frame 3 and has three data lines, so it expects {3, 4, 3}. Clipping limits the frames but not
// the data count: three data lines in a capture of two frames give {0, 2, 3}. A stray line gets a
// row with no frames, placed where the next transaction starts.
const std::vector<MapCase> kCases = {
    {"CommandWriteAndRead",
     7,
     {},
     {TxLine(240, "83                 Command( 0x03 /*Software Initialization*/ )"),
      TxLine(480, "01 21              Write( 0x01 /*ISO Control*/, [21] )"),
      DataLine("ISO Control=0x21 => [..] "),
      TxLine(960, "7C 05 00 00        ReadCont( 0x1C /*FIFO status*/ ) => [05 00 00]"),
      DataLine("FIFO status=0x05"), DataLine("TX length byte1=0x00"), DataLine("TX length byte2=0x00")},
     {{0, 1, 0}, {1, 2, 1}, {3, 4, 3}}},
    {"ErrorFrameIsOneTransaction",
     3,
     {1},
     {TxLine(240, "83  Command( 0x03 )"),
      TxLine(480, "  Error: The initial (idle) state of the CLK line does not match"),
      TxLine(720, "0F  Command( 0x0F /*Reset*/ )")},
     {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}},
    {"SkippedFrameIsFoundByItsTime",
     4,
     {},
     {TxLine(240, "83  Command( 0x03 )"), TxLine(720, "0F  Command( 0x0F )"),
      TxLine(960, "8F  Command( 0x0F )")},
     {{0, 1, 0}, {2, 1, 0}, {3, 1, 0}}},
    {"SingleAccessEndingItsPacket",
     2,
     {},
     {TxLine(240, "01  Write( 0x01 /*ISO Control*/, [] )"), TxLine(480, "83  Command( 0x03 )")},
     {{0, 1, 0}, {1, 1, 0}}},
    {"DataLinesBeyondTheCaptureAreClipped",
     2,
     {},
     {TxLine(240, "7C 05  ReadCont"), DataLine("a"), DataLine("b"), DataLine("c")},
     {{0, 2, 3}}},
    {"StrayLineTakesNoFrames",
     2,
     {},
     {TxLine(240, "83  Command"), "something else", TxLine(480, "0F  Command")},
     {{0, 1, 0}, {1, 0, 0}, {1, 1, 0}}},
    {"EmptyExport", 0, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Lines, MapTranscriptTest, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MapTranscript, SplitsALineIntoItsLiteralHeadAndSharedTexts) {
    std::vector<U64> starts = {240, 480};
    std::vector<U8> flags = {0, 0};
    StringTable strings;
    const std::string line = TxLine(240, "01 21              Write( 0x01 /*ISO Control*/, [21] )");
    const TranscriptRows rows =
        MapTranscript({line, DataLine("ISO Control=0x21 ")}, FrameTimes{starts, flags, 0, kRate}, strings);
    ASSERT_EQ(rows.heads.size(), 1u);
    EXPECT_EQ(rows.format, TranscriptFormat::Transcript);
    // Sample 240 at 24 MHz is 10 us, hence 0.0000100000.
    EXPECT_EQ(rows.heads[0], "[0000]  0.0000100000    +1.000us  ");
    // Head and tail must join without loss, since the tail is kept as an index into the string
    // table.
    EXPECT_EQ(rows.heads[0] + strings.Strings()[rows.tails[0]], line);
    ASSERT_EQ(rows.dataTexts.size(), 1u);
    EXPECT_EQ(strings.Strings()[rows.dataTexts[0]], "ISO Control=0x21 ");
}

TEST(MapTranscript, CsvRowsSkipErrorFramesAndMatchTheTimeField) {
    // The middle frame, at sample 480, carries the error flags and has no CSV line.
    std::vector<U64> starts = {240, 480, 720};
    std::vector<U8> flags = {0x02, 0x81, 0x04};
    // Writes the time with the SDK's own helper, so that the CSV field has the text the mapper has
    // to match.
    auto time = [](U64 sample) {
        char text[128];
        AnalyzerHelpers::GetTimeString(sample, 0, kRate, text, sizeof text);
        return std::string(text);
    };
    StringTable strings;
    const TranscriptRows rows =
        MapTranscript({"Time [s],Packet ID,MOSI,MISO", time(240) + ",0,0x01,", time(720) + ",1,0x21,"},
                      FrameTimes{starts, flags, 0, kRate}, strings);
    EXPECT_EQ(rows.format, TranscriptFormat::Csv);
    // The header keeps a row of its own with no frames. The second data line is at sample 720 and
    // lands on frame 2, past the error frame.
    EXPECT_EQ(Rows(rows), (std::vector<Row>{{0, 0, 0}, {0, 1, 0}, {2, 1, 0}}));
}

// Frames 0..3 at 240, 480, 720 and 960; the transactions are the decoder's
// own, so their frames win over what the time column would find.
TEST(MapTranscript, TransactionLinesTakeTheTransactionsInOrder) {
    std::vector<U64> starts = {240, 480, 720, 960};
    std::vector<U8> flags = {0, 0, 0, 0};
    const std::vector<std::string> lines = {TxLine(240, "01 21  Write"), DataLine("ISO Control=0x21 "),
                                            "something else", TxLine(720, "0F  Command")};
    StringTable strings;
    const FrameTimes times{starts, flags, 0, kRate};
    // Pairs are first and last frame, both inclusive. The last line is timed at 720, which is
    // frame 2, but its transaction says 3, and the transaction wins.
    TranscriptRows rows = MapTranscript(lines, times, strings, {{0, 1}, {3, 3}});
    EXPECT_EQ(Rows(rows), (std::vector<Row>{{0, 2, 1}, {2, 0, 0}, {3, 1, 0}}));
    // The stray line gets -1 and does not use up a transaction, so the line after it still takes
    // number 1.
    EXPECT_EQ(rows.transaction, (std::vector<S64>{0, -1, 1}));
    // One transaction too many or too few: the lines are not that run's,
    // and their own times place them.
    for (const std::vector<TransactionFrames>& other :
         {std::vector<TransactionFrames>{{0, 1}}, std::vector<TransactionFrames>{{0, 1}, {2, 2}, {3, 3}}}) {
        rows = MapTranscript(lines, times, strings, other);
        // Now the time decides, and the last row moves from frame 3 to frame 2.
        EXPECT_EQ(Rows(rows), (std::vector<Row>{{0, 2, 1}, {2, 0, 0}, {2, 1, 0}}));
        EXPECT_EQ(rows.transaction, (std::vector<S64>{-1, -1, -1}));
    }
}

TEST(MapTranscript, CsvRowsTakeTheTransactionThatHoldsTheirFrame) {
    std::vector<U64> starts = {240, 480, 720, 960};
    std::vector<U8> flags = {0x02, 0x81, 0x02, 0x04};
    auto time = [](U64 sample) {
        char text[128];
        AnalyzerHelpers::GetTimeString(sample, 0, kRate, text, sizeof text);
        return std::string(text);
    };
    StringTable strings;
    // Frame 1 is an error frame, a transaction of its own with no CSV row.
    const TranscriptRows rows =
        MapTranscript({"Time [s],Packet ID,MOSI,MISO", time(240) + ",0,0x01,", time(720) + ",1,0x41,",
                       time(960) + ",1,0x00,"},
                      FrameTimes{starts, flags, 0, kRate}, strings, {{0, 0}, {1, 1}, {2, 3}});
    EXPECT_EQ(Rows(rows), (std::vector<Row>{{0, 0, 0}, {0, 1, 0}, {2, 1, 0}, {3, 1, 0}}));
    // Frames 2 and 3 both lie in the third transaction, so two rows share index 2. Index 1 belongs
    // to the error frame and does not appear; the header has none.
    EXPECT_EQ(rows.transaction, (std::vector<S64>{-1, 0, 2, 2}));
}

TEST(TranscriptTime, SinglePrecisionSecondsFromTheTrigger) {
    const U64 trigger = 10000000;
    // 1234567 / 24000000 is 0.05144029166..., which would print as 0.0514402917 in double
    // precision; the float nearest to it gives the digits expected here.
    EXPECT_EQ(TranscriptTime(trigger + 1234567, trigger, kRate), "0.0514402911");
    EXPECT_EQ(TranscriptTime(trigger + 24000000, trigger, kRate), "1.0000000000");
    // A sample before the trigger must give a negative time, although both operands are unsigned.
    EXPECT_EQ(TranscriptTime(trigger - 1234567, trigger, kRate), "-0.0514402911");
}

} // namespace
} // namespace vornak::view
