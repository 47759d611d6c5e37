// The transcript panel's rows made from frames: the transcript's own lines
// over the frames each stands for, or the CSV's rows when a data line is not
// assigned.
#include <gtest/gtest.h>

#include <sstream>

#include <AnalyzerHelpers.h>

#include "host/session/view/TranscriptMap.h"
#include "results/ExportFormat.h"
#include "results/TranscriptWriter.h"
#include "support/FrameLog.h"
#include "trf7970a/Transactions.h"

namespace vornak::view {
namespace {

constexpr U32 kRate = 24000000;
// Not zero, so that times counted from the start of the capture would differ from those counted
// from the trigger.
constexpr U64 kTrigger = 25;
constexpr U32 kTextLength = 128;

using testsupport::Word;

// Frames 10 samples apart from sample 100.
class FrameLog : public testsupport::FrameLog {
  public:
    FrameLog() : testsupport::FrameLog(100) {}
};

// A command (frame 0), a single write (1, 2), a continuous read of three
// bytes (3 to 6), an error frame (7) and a command in a packet of its own
// (8).
void FillTraffic(FrameLog& log) {
    // In each word the first value is MOSI and the second MISO, which is left out where it does
    // not matter.
    log.AddPacket({{0x83}, {0x01}, {0x21}, {0x7C}, {0, 0x05}, {0, 0x00}, {0, 0x00}});
    log.AddErrorFrame();
    log.AddPacket({{0x0F}});
}

// The transcript as the plug-in's export writes it, line by line.
std::vector<std::string> TranscriptLinesOf(const AnalyzerResults& results) {
    // The expected text comes from the exporter itself, so the tests follow its format without
    // spelling it out.
    StringTranscriptSink sink;
    TranscriptClock clock;
    clock.trigger = kTrigger;
    clock.sampleRate = kRate;
    WriteTranscript(results, sink, clock, [](U64, U64) { return false; });
    std::istringstream in(sink.Text());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The rows put together again as lines of text.
std::vector<std::string> LinesOf(const TranscriptRows& rows, const StringTable& strings) {
    std::vector<std::string> lines;
    // The data texts of all rows lie in one flat list, so d runs on from row to row. With data
    // counts 0, 1, 3 the second row takes text 0 and the third takes 1 to 3.
    for (std::size_t r = 0, d = 0; r < rows.heads.size(); ++r) {
        // Tails and data texts are indexes into the string table, which must be the one the rows
        // were made with.
        lines.push_back(rows.heads.Text(r) + strings.Strings()[rows.tails[r]]);
        for (U64 k = 0; k < rows.dataCount[r]; ++k, ++d) {
            std::string line;
            export_format::AppendDataByteLine(line, strings.Strings()[rows.dataTexts[d]]);
            // Drops the line's ending, as getline does for the lines this is compared with.
            line.pop_back();
            lines.push_back(line);
        }
    }
    return lines;
}

// The run's transactions as the chip model's reader follows them.
std::vector<TransactionFrames> TransactionsOf(AnalyzerResults& results) {
    std::vector<TransactionFrames> frames;
    trf::TransactionReader reader(results);
    // Both frames are inclusive: the continuous read goes in as 3 and 6, which makes four frames.
    for (trf::Transaction t; reader.Next(t);)
        frames.push_back({t.firstFrame, t.lastFrame});
    return frames;
}

struct Row {
    U64 first, frames, data;
    bool operator==(const Row& o) const { return first == o.first && frames == o.frames && data == o.data; }
};
// Lets a failed comparison print the rows as numbers.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.first << ", " << r.frames << ", " << r.data << "}";
}

std::vector<Row> Rows(const TranscriptRows& t) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < t.heads.size(); ++i)
        rows.push_back({t.firstFrame[i], t.frameCount[i], t.dataCount[i]});
    return rows;
}

class TranscriptRowsTest : public testing::Test {
  protected:
    // Returns a value, so it cannot use ASSERT: a missing result is recorded as a failure and
    // replaced by an empty table, which spares the tests a read of an empty optional.
    TranscriptRows Make(const std::vector<TransactionFrames>& transactions) {
        const std::optional<TranscriptRows> rows =
            TranscriptRowsOf({log, kTrigger, kRate, transactions, nullptr}, strings);
        EXPECT_TRUE(rows.has_value());
        return rows.value_or(TranscriptRows());
    }
    FrameLog log;
    // Shared by all the tables one test makes, so the indexes of each of them refer to it.
    StringTable strings;
};

TEST_F(TranscriptRowsTest, RowsAreTheTranscriptsLinesOverTheirFrames) {
    FillTraffic(log);
    const TranscriptRows rows = Make(TransactionsOf(log));
    EXPECT_EQ(rows.format, TranscriptFormat::Transcript);
    EXPECT_EQ(LinesOf(rows, strings), TranscriptLinesOf(log));
    // The write and the read count the frame of their command word as well as their data: 1 + 1
    // and 1 + 3.
    EXPECT_EQ(Rows(rows), (std::vector<Row>{{0, 1, 0}, {1, 2, 1}, {3, 4, 3}, {7, 1, 0}, {8, 1, 0}}));
    // The error frame is a transaction of its own, number 3, so the last command is number 4.
    EXPECT_EQ(rows.transaction, (std::vector<S64>{0, 1, 2, 3, 4}));
}

TEST_F(TranscriptRowsTest, HeadsKeepTheTimeLiteralAndShareTheirPrefixesAndGaps) {
    log.AddPacket({{0x83}, {0x0F}});
    log.AddPacket({{0x83}});
    // Three commands in two packets: the second row carries no packet number, since it goes on
    // with the packet of the first.
    const TranscriptRows rows = Make({});
    ASSERT_EQ(rows.heads.size(), 3u);
    const TranscriptHeads& heads = rows.heads;
    const auto part = [&](U32 index) { return heads.parts.Strings()[index]; };
    EXPECT_EQ(part(heads.prefixes[0]), "[0000]  ");
    EXPECT_EQ(part(heads.prefixes[1]), "[    ]  ");
    EXPECT_EQ(part(heads.prefixes[2]), "[0001]  ");
    // Frame 0 starts at sample 100, 75 after the trigger; the frames are 10
    // samples apart.
    std::string time;
    export_format::AppendTime(time, 100, kTrigger, export_format::SingleRate(kRate));
    EXPECT_EQ(heads.times[0], time);
    EXPECT_EQ(part(heads.gaps[1]), part(heads.gaps[2])); // the same interval
    // Equal indexes show that the text is stored once; equal texts alone would not.
    EXPECT_EQ(heads.gaps[1], heads.gaps[2]);
    std::string interval;
    export_format::AppendInterval(interval, 120, 110, export_format::SingleRate(kRate));
    // Only the end is compared, because the gap may hold other text before the interval.
    EXPECT_EQ(part(heads.gaps[1]).substr(part(heads.gaps[1]).size() - interval.size()), interval);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // tail begins with the command byte.
    EXPECT_EQ(strings.Strings()[rows.tails[0]].rfind("83 ", 0), 0u);
}

TEST_F(TranscriptRowsTest, ASingleAccessEndingItsPacketTakesItsOneFrame) {
    log.AddPacket({{0x01}});
    log.AddPacket({{0x83}});
    // The row covers the frames that did come, 2 and 3, with one data byte.
    log.AddPacket({{0x7C}, {0, 0x05}}); // its other bytes never came
    const TranscriptRows rows = Make(TransactionsOf(log));
    EXPECT_EQ(LinesOf(rows, strings), TranscriptLinesOf(log));
    EXPECT_EQ(Rows(rows), (std::vector<Row>{{0, 1, 0}, {1, 1, 0}, {2, 2, 1}}));
}

// The transactions are the decoder's own, so their frames win; when their
// count is not the lines' they are of another run, and the rows keep the
// frames the walk gave them.
TEST_F(TranscriptRowsTest, TransactionsPairWithTheLinesInOrderWhenTheirCountsAgree) {
    FillTraffic(log);
    std::vector<TransactionFrames> transactions = TransactionsOf(log);
    // The capture ends at frame 8, so the last row must still count one frame and not thirteen.
    transactions.back().last = 20; // beyond the capture: clipped
    TranscriptRows rows = Make(transactions);
    EXPECT_EQ(Rows(rows).back(), (Row{8, 1, 0}));
    // Cuts the write from frames 1 to 2 down to frame 1. Its frame count follows, but its data
    // count stays 1, as that comes from the lines.
    transactions[1].last = 1;
    rows = Make(transactions);
    EXPECT_EQ(Rows(rows)[1], (Row{1, 1, 1}));
    // No transactions, fewer than the five lines and more than them: each time no row is given a
    // transaction, hence the -1 throughout.
    for (const std::vector<TransactionFrames>& other :
         {std::vector<TransactionFrames>{}, std::vector<TransactionFrames>{{0, 0}},
          std::vector<TransactionFrames>(6, TransactionFrames{0, 0})}) {
        rows = Make(other);
        EXPECT_EQ(Rows(rows), (std::vector<Row>{{0, 1, 0}, {1, 2, 1}, {3, 4, 3}, {7, 1, 0}, {8, 1, 0}}));
        EXPECT_EQ(rows.transaction, (std::vector<S64>(5, -1)));
    }
}

TEST_F(TranscriptRowsTest, NoFramesNoRows) {
    const TranscriptRows rows = Make({});
    // A run without frames still gives a table, only an empty one, unlike a cancelled one, which
    // gives none.
    EXPECT_EQ(rows.format, TranscriptFormat::Transcript);
    EXPECT_EQ(rows.heads.size(), 0u);
    EXPECT_TRUE(TranscriptLinesOf(log).empty());
}

TEST_F(TranscriptRowsTest, ACancelGivesNoRows) {
    FillTraffic(log);
    // The callback asks to stop the first time it is called.
    EXPECT_FALSE(TranscriptRowsOf({log, 0, kRate, {}, [] { return true; }}, strings).has_value());
    EXPECT_FALSE(CsvRowsOf({log, 0, kRate, {}, [] { return true; }}, {}, strings).has_value());
}

std::string CsvTime(U64 sample) {
    char text[kTextLength];
    AnalyzerHelpers::GetTimeString(sample, kTrigger, kRate, text, kTextLength);
    return text;
}

TEST_F(TranscriptRowsTest, CsvRowsSkipErrorFramesAndTakeTheTransactionOfTheirFrame) {
    FillTraffic(log);
    // Only MOSI is assigned here, so the MISO column stays empty and the bytes of the read show
    // the 0x00 sent on MOSI.
    const std::optional<TranscriptRows> rows = CsvRowsOf({log, kTrigger, kRate, TransactionsOf(log), nullptr},
                                                         {true, false, 8, Hexadecimal}, strings);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->format, TranscriptFormat::Csv);
    // The error frame at sample 170 has no row, so the times go from 160 to 180.
    const std::vector<std::string> expected = {
        "Time [s],Packet ID,MOSI,MISO", CsvTime(100) + ",0,0x83,", CsvTime(110) + ",0,0x01,",
        CsvTime(120) + ",0,0x21,",      CsvTime(130) + ",0,0x7C,", CsvTime(140) + ",0,0x00,",
        CsvTime(150) + ",0,0x00,",      CsvTime(160) + ",0,0x00,", CsvTime(180) + ",1,0x0F,"};
    EXPECT_EQ(LinesOf(*rows, strings), expected);
    // A CSV row lies wholly in its head: no packet prefix, and nothing left for the tail to add.
    for (std::size_t r = 0; r < rows->heads.size(); ++r) {
        EXPECT_EQ(rows->heads.parts.Strings()[rows->heads.prefixes[r]], "");
        EXPECT_EQ(rows->heads.Text(r), expected[r]);
    }
    // The header line is a row too but stands for no frame, so its frame count is 0.
    EXPECT_EQ(Rows(*rows), (std::vector<Row>{{0, 0, 0},
                                             {0, 1, 0},
                                             {1, 1, 0},
                                             {2, 1, 0},
                                             {3, 1, 0},
                                             {4, 1, 0},
                                             {5, 1, 0},
                                             {6, 1, 0},
                                             {8, 1, 0}}));
    // Each row looks up its own frame: 1 and 2 belong to transaction 1, and 3 to 6 to transaction
    // 2. Number 3 is missing because it is the error frame's, and the header has none.
    EXPECT_EQ(rows->transaction, (std::vector<S64>{-1, 0, 1, 1, 2, 2, 2, 2, 4}));
}

TEST_F(TranscriptRowsTest, CsvFieldsFollowTheBaseAndTheWordWidth) {
    // With only MISO assigned the 0x83 must not appear, and 0x1234 needs the 16-bit width to be
    // shown whole.
    log.AddPacket({{0x83, 0x1234}});
    const std::optional<TranscriptRows> rows =
        CsvRowsOf({log, kTrigger, kRate, {}, nullptr}, {false, true, 16, Decimal}, strings);
    ASSERT_TRUE(rows.has_value());
    char number[kTextLength];
    AnalyzerHelpers::GetNumberString(0x1234, Decimal, 16, number, kTextLength);
    EXPECT_EQ(LinesOf(*rows, strings),
              (std::vector<std::string>{"Time [s],Packet ID,MOSI,MISO", CsvTime(100) + ",0,," + number}));
    EXPECT_EQ(rows->transaction, (std::vector<S64>{-1, -1})); // no transactions given
}

} // namespace
} // namespace vornak::view
