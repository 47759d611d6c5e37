// The decoded transcript: its lines, prefixes, times and intervals, and how
// it ends at packet and capture edges and on cancel.
#include <sstream>

#include "support/ResultsFixture.h"

namespace resultstest {
namespace {

// getline drops the line ends and yields no extra entry after the last one, so the size is the
// number of lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

const std::string kReset = "Command( 0x0F /*Reset*/ )";
const std::string kErrorSummary =
    "Error: The initial (idle) state of the CLK line does not match the settings.";

class Transcript : public ResultsTest {};

// A command, a read of three bytes, a write of two, two transactions in one
// window, a write whose hex runs past the summary column, an error frame.
TEST_F(Transcript, MatchesTheGoldenFileOfAMixedSession) {
    SetTrigger(240);
    AddPacket({{1000, 0x83}});
    AddPacket({{3000, 0x7C}, {3120, 0x00, 0x05}, {3240, 0x00, 0x00}, {3360, 0x00, 0x35}});
    AddPacket({{26000, 0x3D}, {26120, 0x00}, {26240, 0x30}});
    AddPacket({{50000, 0x8F}, {50120, 0x91}});
    AddErrorFrame(60000, 60500);
    // Thirteen bytes take 39 characters at three each, more than the 29 the hex column holds.
    AddPacket({{70000, 0x3F},
               {70120, 0x26},
               {70240, 0x01},
               {70360, 0x00},
               {70480, 0x11},
               {70600, 0x22},
               {70720, 0x33},
               {70840, 0x44},
               {70960, 0x55},
               {71080, 0x66},
               {71200, 0x77},
               {71320, 0x88},
               {71440, 0x99}});
    AddPacket({{24000000, 0x41}, {24000120, 0x00, 0x02}});
    ExpectGolden(Export(), "transcript-mixed.txt");
}

TEST_F(Transcript, LaysOutACommandLineInItsColumns) {
    AddPacket({{300, 0x8F}});
    // Counted from 0, the hex bytes start at column 36 in a field of 29 characters, here 3 plus 26
    // blanks, and the summary starts at column 66 after one more blank. Other tests cut lines at
    // these columns. 300 samples at 24 MHz are 12.5 us, which single precision holds a little low
    // and the cut to whole nanoseconds turns into 12.499.
    EXPECT_EQ(Export(), "[0000]  0.0000125000     +12.499us  8F " + Spaces(26) + " " + kReset + "\n");
}

TEST_F(Transcript, PrefixesNumberPacketsInHexAndBlankLaterLines) {
    // The loop makes 65537 packets and the call after it one more with two commands, hence 65539
    // lines. Four hex digits end at FFFF, where the prefix grows by a digit; the blank prefix
    // keeps its four.
    for (U64 p = 0; p <= 65536; ++p)
        AddPacket({{p * 200, 0x8F}});
    AddPacket({{65537 * 200, 0x8F}, {65537 * 200 + 100, 0x80}});
    const std::vector<std::string> lines = Lines(Export());
    ASSERT_EQ(lines.size(), 65539u);
    EXPECT_EQ(lines[0].substr(0, 8), "[0000]  ");
    EXPECT_EQ(lines[1].substr(0, 8), "[0001]  ");
    EXPECT_EQ(lines[26].substr(0, 8), "[001A]  ");
    EXPECT_EQ(lines[65535].substr(0, 8), "[FFFF]  ");
    EXPECT_EQ(lines[65536].substr(0, 9), "[10000]  ");
    EXPECT_EQ(lines[65537].substr(0, 9), "[10001]  ");
    EXPECT_EQ(lines[65538].substr(0, 8), "[    ]  ");
}

struct TimeCase {
    S64 offset; // of the transaction from the trigger, in samples
    const char* time;
    const char* interval; // from the trigger, the first reference
};

class TranscriptTime : public ResultsTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TranscriptTime, IsSinglePrecisionSecondsFromTheTrigger) {
    // Far enough from zero that the offset -1234567 still gives a valid sample number, 765433.
    const U64 trigger = 2000000;
    SetTrigger(trigger);
    AddPacket({{static_cast<U64>(static_cast<S64>(trigger) + GetParam().offset), 0x8F}});
    const std::string line = Export();
    const std::string head = std::string("[0000]  ") + GetParam().time + " ";
    EXPECT_EQ(line.substr(0, head.size()), head);
    const std::string interval = GetParam().interval;
    // The interval is right-aligned to end before column 36, so its start is 36 less its length:
    // "+1.000s  " has 9 characters and starts at 27. Three more take in the hex byte, which shows
    // that nothing stands between.
    EXPECT_EQ(line.substr(36 - interval.size(), interval.size() + 3), interval + "8F ");
}

INSTANTIATE_TEST_SUITE_P(At24MHz, TranscriptTime,
                         ::testing::Values(TimeCase{1234567, "0.0514402911", "+51.440ms  "},
                                           TimeCase{24000000, "1.0000000000", "+1.000s  "},
                                           // Before the trigger the interval counts backwards.
                                           TimeCase{-1234567, "-0.0514402911", "-51.440ms  "}));

struct IntervalCase {
    U64 gap;
    const char* interval;
};

class TranscriptInterval : public ResultsTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(TranscriptInterval, MeasuresFromThePreviousTransaction) {
    const U64 first = 1000;
    AddPacket({{first, 0x8F}});
    AddPacket({{first + GetParam().gap, 0x80}});
    const std::vector<std::string> lines = Lines(Export());
    ASSERT_EQ(lines.size(), 2u);
    const std::string interval = GetParam().interval;
    EXPECT_EQ(lines[1].substr(36 - interval.size(), interval.size() + 3), interval + "80 ");
}

INSTANTIATE_TEST_SUITE_P(At24MHz, TranscriptInterval,
                         ::testing::Values(IntervalCase{0, "+0.000ns  "}, IntervalCase{1, "+41.000ns  "},
                                           IntervalCase{23, "+958.000ns  "}, IntervalCase{24, "+1.000us  "},
                                           IntervalCase{300, "+12.499us  "},
                                           IntervalCase{24000, "+1.000ms  "},
                                           IntervalCase{23999999, "+1000.000ms  "},
                                           IntervalCase{24000000, "+1.000s  "},
                                           IntervalCase{123456789, "+5.144s  "}));

TEST_F(Transcript, AnIntervalBeforeItsReferenceIsNegative) {
    // Frames out of time order, as a hand-edited capture might hold them.
    AddPacket({{24000, 0x8F}});
    AddPacket({{23700, 0x80}});
    const std::vector<std::string> lines = Lines(Export());
    ASSERT_EQ(lines.size(), 2u);
    // 23700 - 24000 is -300 samples, or -12.5 us, cut towards zero like its positive twin. The
    // text has 11 characters up to the hex byte, so it starts at 25.
    EXPECT_EQ(lines[1].substr(25, 14), "-12.499us  80 ");
}

TEST_F(Transcript, ReadAndWriteBytesGetALineEachUnderTheSummary) {
    AddPacket({{0, 0x7C}, {120, 0x00, 0x05}, {240, 0x00, 0x00}, {360, 0x00, 0x35}});
    AddPacket({{2400, 0x3D}, {2520, 0x0A}, {2640, 0x35}});
    const std::vector<std::string> lines = Lines(Export());
    // One summary for each transaction plus a line per data byte: 1 + 3 for the read and 1 + 2 for
    // the write.
    ASSERT_EQ(lines.size(), 7u);
    const std::string star = Spaces(65) + " * ";
    EXPECT_EQ(lines[1], star + "FIFO status=0x05 => [Bytes in the FIFO to read out: 5] ");
    EXPECT_EQ(lines[2], star + "TX length byte1=0x00 => [High/Middle Nibbles of Complete Bytes: 00] ");
    // 0x35 is 0011 0101: the high nibble gives 3, the next three bits 010 give 2 and the lowest
    // bit marks the last byte as incomplete.
    EXPECT_EQ(lines[3],
              star + "TX length byte2=0x35 => [Last byte is incomplete] [Bits of the last broken byte: 2] "
                     "[Low Nibble of Complete Bytes: 03] ");
    // 0x3D is register 0x1D with the 0x20 bit of a continuous access, so the second data byte
    // moves on to the next register, TX length byte2.
    EXPECT_EQ(lines[4].substr(36),
              "3D 0A 35" + Spaces(21) + " WriteCont( 0x1D /*TX length byte1*/, [0A 35] )");
    EXPECT_EQ(lines[5], star + "TX length byte1=0x0A => [High/Middle Nibbles of Complete Bytes: 0A] ");
    EXPECT_EQ(lines[6],
              star + "TX length byte2=0x35 => [Last byte is incomplete] [Bits of the last broken byte: 2] "
                     "[Low Nibble of Complete Bytes: 03] ");
}

TEST_F(Transcript, ASingleAccessEndingItsPacketStillLetsTheNextPacketIn) {
    // The write has its register byte and no data; the packet's end must close it with an empty
    // list instead of taking 0x8F as its data.
    AddPacket({{0, 0x01}});
    AddPacket({{2400, 0x8F}});
    const std::vector<std::string> lines = Lines(Export());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[0000]  0.0000000000" + Spaces(6) + "+0.000ns  01 " + Spaces(26) +
                            " Write( 0x01 /*ISO Control*/, [] )");
    EXPECT_EQ(lines[1].substr(0, 8), "[0001]  ");
    EXPECT_EQ(lines[1].substr(66), kReset);
}

TEST_F(Transcript, ASingleAccessEndingTheCaptureEndsTheExportNormally) {
    AddPacket({{0, 0x8F}});
    AddPacket({{2400, 0x41}});
    bool finished = false;
    const std::vector<std::string> lines = Lines(Export(Hexadecimal, 0, nullptr, &finished));
    EXPECT_TRUE(finished);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 8), "[0001]  ");
    EXPECT_EQ(lines[1].substr(36), "41 " + Spaces(26) + " Read( 0x01 /*ISO Control*/ ) => []");
}

TEST_F(Transcript, AnErrorFrameIsATransactionOfItsOwnPacket) {
    AddPacket({{0, 0x8F}});
    // No packet is closed for it, yet the transcript numbers it 1 and the packet after it 2. The
    // CSV keeps an error frame within the packet closed next, so the two numberings can differ.
    AddErrorFrame(2400, 2800);
    AddPacket({{4800, 0x80}});
    const std::vector<std::string> lines = Lines(Export());
    ASSERT_EQ(lines.size(), 3u);
    // 2400 samples are 99,999.99 ns in single precision, truncated.
    EXPECT_EQ(lines[1],
              "[0001]  0.0001000000" + Spaces(5) + "+99.999us  " + Spaces(29) + " " + kErrorSummary);
    EXPECT_EQ(lines[2].substr(0, 8), "[0002]  ");
}

TEST_F(Transcript, EmptyCaptureGivesAnEmptyFile) {
    bool finished = false;
    EXPECT_EQ(Export(Hexadecimal, 0, nullptr, &finished), "");
    EXPECT_TRUE(finished);
}

TEST_F(Transcript, IsChosenByTheChannelsWhateverTheFileOrType) {
    AddPacket({{300, 0x8F}});
    const std::string path = ::testing::TempDir() + "results_choice.csv";
    // A .csv name, the decimal base and type 3 all leave the text equal to that of a default
    // export.
    ASSERT_TRUE(Host().Export(path, Decimal, 3, [](U64, U64) { return false; }));
    EXPECT_EQ(ReadFile(path), Export());
    std::remove(path.c_str());
}

TEST_F(Transcript, CancelKeepsOnlyTheStepsBeforeIt) {
    AddPacket({{0, 0x83}});
    AddPacket({{2400, 0x7C}, {2520, 0x00, 0x05}, {2640, 0x00, 0x00}, {2760, 0x00, 0x35}});
    AddPacket({{4800, 0x80}});
    U64 calls = 0;
    const std::string whole = Export(Hexadecimal, 0, &calls);
    const std::vector<std::string> lines = Lines(whole);
    ASSERT_EQ(lines.size(), 6u);
    // Calls: packet start, command, next packet, packet start, the read with
    // its three bytes, next packet, packet start, command, end.
    for (U64 cancelAt = 1; cancelAt <= calls; ++cancelAt) {
        bool finished = true;
        const std::string part = Export(Hexadecimal, cancelAt, nullptr, &finished);
        EXPECT_FALSE(finished);
        EXPECT_EQ(whole.compare(0, part.size(), part), 0) << "cancel at " << cancelAt;
        if (!part.empty()) {
            EXPECT_EQ(part.back(), '\n');
        }
    }
    // Call 5 comes with the read decoded but not yet kept, so one line remains; at call 6 the read
    // and its three bytes are in. A stop here drops the step being reported, while the CSV keeps
    // its row.
    EXPECT_EQ(Export(Hexadecimal, 5), lines[0] + "\n");
    EXPECT_EQ(Export(Hexadecimal, 6),
              lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n" + lines[4] + "\n");
}

} // namespace
} // namespace resultstest
