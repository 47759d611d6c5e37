// The transcript's time and interval texts and its column layout, checked on
// their own at the sample rate of the bundled captures.
#include <gtest/gtest.h>

#include <string>

#include "results/ExportFormat.h"

namespace {

using namespace export_format;

// One sample lasts 41.67 ns at this rate, the number behind most expected texts below.
constexpr U32 kRate = 24000000;

// The text has no sign, since the test adds it for each direction. The two spaces at the end
// belong to the interval.
struct IntervalCase {
    U64 gap;
    const char* text;
};

class IntervalText : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(IntervalText, FollowsTheUnitLadder) {
    const IntervalCase& c = GetParam();
    // A reference other than zero shows that only the difference counts.
    const U64 reference = 5000;
    std::string forward;
    AppendInterval(forward, reference + c.gap, reference, SingleRate(kRate));
    EXPECT_EQ(forward, std::string("+") + c.text);
    // A zero gap has no direction and prints with a plus, so there is no minus form to check.
    if (c.gap == 0) return;
    // Before its reference the same gap prints with a minus sign.
    std::string backward;
    AppendInterval(backward, reference, reference + c.gap, SingleRate(kRate));
    EXPECT_EQ(backward, std::string("-") + c.text);
}

// The unit is chosen from whole nanoseconds, before rounding to three decimals. One sample is cut
// from 41.67 to 41 ns, and 24 samples make 1000 ns and move up to us. 23999999 samples are just
// under a second, so they stay in ms although they round to 1000.000.
INSTANTIATE_TEST_SUITE_P(At24MHz, IntervalText,
                         ::testing::Values(IntervalCase{0, "0.000ns  "}, IntervalCase{1, "41.000ns  "},
                                           IntervalCase{23, "958.000ns  "}, IntervalCase{24, "1.000us  "},
                                           IntervalCase{300, "12.499us  "}, IntervalCase{24000, "1.000ms  "},
                                           IntervalCase{23999999, "1000.000ms  "},
                                           IntervalCase{24000000, "1.000s  "},
                                           IntervalCase{123456789, "5.144s  "}));

// 300 samples are exactly 12500 ns, but in single precision the quotient comes out slightly lower
// and is cut to 12499. Exact integer arithmetic would therefore change the transcript.
TEST(GapNanoseconds, TruncatesTheSinglePrecisionQuotient) {
    EXPECT_EQ(GapNanoseconds(1, SingleRate(kRate)), 41u);
    EXPECT_EQ(GapNanoseconds(300, SingleRate(kRate)), 12499u);
    EXPECT_EQ(GapNanoseconds(24, SingleRate(kRate)), 1000u);
}

// At 1 GHz a sample is one nanosecond, so the count comes back unchanged. At 10 kHz it is 100000
// ns, and the largest count would give about 1.8e24 ns; the result stops at the largest 64 bit
// value instead of wrapping round.
TEST(GapNanoseconds, NeedsMoreThanSixtyFourBitsForTheProduct) {
    // 10^10 samples times 10^9 overflows 64 bits; at 1 GHz it is 10^10 s.
    EXPECT_EQ(GapNanoseconds(10000000000ULL, SingleRate(1000000000)), 10000000000ULL);
    // At the slowest rate the whole range no longer fits: it saturates.
    EXPECT_EQ(GapNanoseconds(~U64{0}, SingleRate(10000)), ~U64{0});
}

struct TimeCase {
    S64 offset;
    const char* text;
};

class TimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeText, IsSinglePrecisionSecondsFromTheTrigger) {
    // Larger than the biggest negative offset below, so trigger plus offset is still a valid
    // sample number.
    const U64 trigger = 2000000;
    std::string text;
    AppendTime(text, static_cast<U64>(static_cast<S64>(trigger) + GetParam().offset), trigger,
               SingleRate(kRate));
    EXPECT_EQ(text, GetParam().text);
}

// 1234567 / 24000000 is 0.05144029167, yet the expected text ends in 2911: the quotient is held in
// single precision and then printed with more digits than it has.
INSTANTIATE_TEST_SUITE_P(At24MHz, TimeText,
                         ::testing::Values(TimeCase{1234567, "0.0514402911"},
                                           TimeCase{24000000, "1.0000000000"},
                                           TimeCase{-1234567, "-0.0514402911"}, TimeCase{0, "0.0000000000"},
                                           TimeCase{300, "0.0000125000"}));

// Four digits are a minimum: packet 65536 needs five, which makes its prefix one character longer.
// The continuation prefix is as wide as a four digit one, so the columns stay in line.
TEST(PacketPrefix, IsUpperCaseHexOfAtLeastFourDigits) {
    EXPECT_EQ(PacketPrefix(0), "[0000] ");
    EXPECT_EQ(PacketPrefix(26), "[001A] ");
    EXPECT_EQ(PacketPrefix(65536), "[10000] ");
    EXPECT_EQ(std::string(kContinuationPrefix), "[    ] ");
}

// The 13 characters put in first show that columns are counted from the start of the line, not of
// the string. They are cut off again before the checks.
std::string Line(const std::string& prefix, const std::string& time, const std::string& interval,
                 const std::string& hex, const std::string& summary) {
    std::string out = "earlier line\n";
    AppendTransactionLine(out, TransactionLine{prefix, time, interval, hex, summary});
    return out.substr(13);
}

// Prefix, time and their spaces take 21 characters and the interval 11, so 4 spaces of fill bring
// the hex to column 36. Its 5 characters end at 41, and 24 more spaces reach 65, where one
// separating space follows.
TEST(TransactionLine, FillsTheIntervalToColumn36AndTheHexToColumn65) {
    const std::string line = Line("[0000] ", "0.0000125000", "+12.499us  ", "01 21", "Write( x )");
    EXPECT_EQ(line, "[0000]  0.0000125000     +12.499us  01 21" + std::string(24, ' ') + " Write( x )\n");
    EXPECT_EQ(line.find("01 21"), 36u); // the hex starts at character 37
    EXPECT_EQ(line.find("Write"), 66u); // the summary at character 67
}

// The five digit prefix, the minus sign and the long interval add up to 23 + 13 = 36 characters,
// so nothing is left to fill.
TEST(TransactionLine, GetsNoIntervalFillWhenItWouldReachColumn36Anyway) {
    const std::string line = Line("[10000] ", "-0.0514402911", "+1000.000ms  ", "8F ", "Command");
    EXPECT_EQ(line.substr(0, 39), "[10000]  -0.0514402911 +1000.000ms  8F ");
    EXPECT_EQ(line.find("Command"), 66u);
}

// Fourteen bytes take 41 characters and end at column 77, past 65. The fill drops to nothing, but
// the separating space stays.
TEST(TransactionLine, LongHexGetsExactlyOneSpaceBeforeTheSummary) {
    const std::string hex = "3F 00 11 22 33 44 55 66 77 88 99 AA BB CC";
    const std::string line = Line("[    ] ", "0.0000000000", "+0.000ns  ", hex, "WriteCont");
    EXPECT_EQ(line, "[    ]  0.0000000000 " + std::string(5, ' ') + "+0.000ns  " + hex + " WriteCont\n");
}

TEST(TransactionLine, EmptyHexStillFillsToColumn65) {
    const std::string line = Line("[0003] ", "0.0010000000", "+1.000ms  ", "", "Error: x");
    EXPECT_EQ(line, "[0003]  0.0010000000 " + std::string(5, ' ') + "+1.000ms  " + std::string(29, ' ') +
                        " Error: x\n");
}

TEST(DataByteLine, PutsTheStarUnderTheSummary) {
    std::string out;
    AppendDataByteLine(out, "FIFO status=0x05 => [Bytes in the FIFO to read out: 5] ");
    EXPECT_EQ(out, std::string(65, ' ') + " * FIFO status=0x05 => [Bytes in the FIFO to read out: 5] \n");
    EXPECT_EQ(out.find('*'), 66u);
}

} // namespace

namespace {

using namespace export_format;

// Exact times and intervals against values worked out by hand, where single
// precision drifts: at 1 GHz near 10 s, at 24 MHz near 10 s, rounding of a
// third, and before the trigger.
TEST(ExactTimes, AreTheQuotientRoundedToTenDecimals) {
    struct Case {
        U64 sample, trigger;
        U32 rate;
        const char* exact;
    };
    // The cases at rate 3 show rounding rather than cutting: two thirds end in 7. The last one has
    // 20 digits before the point, so scaling it by ten decimals in 64 bits would overflow.
    const Case cases[] = {
        {9999998400, 0, 1000000000, "9.9999984000"},
        {239999996, 0, 24000000, "9.9999998333"},
        {1, 0, 3, "0.3333333333"},
        {2, 0, 3, "0.6666666667"},
        {0, 24, 24000000, "-0.0000010000"},
        {4800, 4800, 24000000, "0.0000000000"},
        {~U64{0}, 0, 1, "18446744073709551615.0000000000"},
    };
    for (const Case& c : cases) {
        std::string text;
        AppendExactTime(text, c.sample, c.trigger, c.rate);
        EXPECT_EQ(text, c.exact) << c.sample << " at " << c.rate;
    }
    // The stored single-precision form of the first case is what drifts.
    std::string single;
    // Near 10, neighbouring floats are about 0.00000095 apart, so this time cannot be held exactly
    // in single precision.
    AppendTime(single, 9999998400, 0, SingleRate(1000000000));
    EXPECT_NE(single, "9.9999984000");
}

TEST(ExactTimes, IntervalsKeepTheUnitLadder) {
    struct Case {
        U64 gap;
        U32 rate;
        const char* text;
    };
    // One sample still gives 41.000ns, so whole nanoseconds are cut here too, while 7434 samples
    // are exactly 309750 ns. In the last case 2^40 seconds exceed 64 bits of nanoseconds, and the
    // largest value is shown as seconds.
    const Case cases[] = {
        {0, kRate, "+0.000ns  "},
        {1, kRate, "+41.000ns  "},
        {7434, kRate, "+309.750us  "},
        {24000, kRate, "+1.000ms  "},
        {1, 3, "+333.333ms  "},
        {2, 3, "+666.667ms  "},
        {239999996, kRate, "+10.000s  "},
        {U64{1} << 40, 1, "+18446744073.710s  "}, // saturated nanoseconds, as in single precision
    };
    for (const Case& c : cases) {
        std::string text;
        AppendExactInterval(text, 1000 + c.gap, 1000, c.rate);
        EXPECT_EQ(text, c.text) << c.gap << " at " << c.rate;
    }
    std::string before;
    AppendExactInterval(before, 1000, 1000 + 7434, kRate);
    EXPECT_EQ(before, "-309.750us  ");
}

} // namespace
