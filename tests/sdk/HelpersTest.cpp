// Number and time strings, channel checks, simulation timing, assertions.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <AnalyzerHelpers.h>

namespace {

// Checks the helpers of AnalyzerHelpers for text, channels and timing against literal expected
// values. Two parameterised suites send rows of NumberCase and TimeCase through one formatting
// call each and compare the whole string. Separate tests cover short buffers, channel clashes, the
// scaling of sample numbers and the exception raised by Assert.
struct NumberCase {
    U64 number;
    DisplayBase base;
    U32 bits;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe a failing
// case, in place of a dump of the object's bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << "number " << c.number << " base " << c.base << " bits " << c.bits;
}

class NumberStrings : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberStrings, ShowTheWordInItsWidth) {
    const NumberCase& c = GetParam();
    char text[128];
    // With no zero byte left in the buffer, a result that lacks its own terminator cannot look
    // right by luck.
    std::memset(text, '#', sizeof text);
    AnalyzerHelpers::GetNumberString(c.number, c.base, c.bits, text, sizeof text);
    EXPECT_EQ(std::string(text), c.expected);
}

// The largest U64, with all 64 bits set, which brings out shifts, masks and products that go wrong
// at full width.
const U64 kAll = ~U64{0};

// Hexadecimal takes one digit per started group of four bits, so 0x0A at 12 bits reads 0x00A.
// Widths 0 and 65 lie outside 1 to 64 and are expected to show the full 16 digits. ASCII masks
// before it looks for a printable value: 0x141 at 8 bits becomes 0x41, hence A, but at 12 bits it
// stays 0x141 and goes in brackets.
INSTANTIATE_TEST_SUITE_P(
    EveryBase, NumberStrings,
    ::testing::Values(
        // Hexadecimal pads to the width and masks to it.
        NumberCase{1, Hexadecimal, 1, "0x1"}, NumberCase{3, Hexadecimal, 1, "0x1"},
        NumberCase{0x0A, Hexadecimal, 8, "0x0A"}, NumberCase{0x1FF, Hexadecimal, 8, "0xFF"},
        NumberCase{0x0A, Hexadecimal, 12, "0x00A"}, NumberCase{0xABC, Hexadecimal, 12, "0xABC"},
        NumberCase{0x0A, Hexadecimal, 64, "0x000000000000000A"},
        NumberCase{kAll, Hexadecimal, 64, "0xFFFFFFFFFFFFFFFF"},
        NumberCase{0x0A, Hexadecimal, 0, "0x000000000000000A"},
        NumberCase{0x0A, Hexadecimal, 65, "0x000000000000000A"},
        // Binary pads to the width.
        NumberCase{1, Binary, 1, "0b1"}, NumberCase{5, Binary, 8, "0b00000101"},
        NumberCase{0xA, Binary, 12, "0b000000001010"},
        NumberCase{1, Binary, 64, "0b" + std::string(63, '0') + "1"},
        NumberCase{kAll, Binary, 64, "0b" + std::string(64, '1')},
        // Decimal is plain and unsigned.
        NumberCase{3, Decimal, 1, "1"}, NumberCase{255, Decimal, 8, "255"},
        NumberCase{0x1FFF, Decimal, 12, "4095"}, NumberCase{kAll, Decimal, 64, "18446744073709551615"},
        // ASCII: printable 7-bit values as themselves, other bytes escaped,
        // wider values in brackets.
        NumberCase{'A', ASCII, 8, "A"}, NumberCase{' ', ASCII, 8, " "}, NumberCase{'~', ASCII, 64, "~"},
        NumberCase{0x0A, ASCII, 8, "\\x0A"}, NumberCase{0x7F, ASCII, 8, "\\x7F"},
        NumberCase{0x80, ASCII, 8, "\\x80"}, NumberCase{1, ASCII, 1, "\\x01"},
        NumberCase{'A', ASCII, 12, "A"}, NumberCase{0x141, ASCII, 12, "[0x141]"},
        NumberCase{0x141, ASCII, 8, "A"}, NumberCase{kAll, ASCII, 64, "[0xFFFFFFFFFFFFFFFF]"},
        NumberCase{'A', AsciiHex, 8, "A (0x41)"}, NumberCase{0, AsciiHex, 8, "\\x00 (0x00)"},
        NumberCase{1, AsciiHex, 1, "\\x01 (0x1)"}, NumberCase{'z', AsciiHex, 12, "z (0x07A)"},
        NumberCase{0x1234, AsciiHex, 64, "[0x0000000000001234] (0x0000000000001234)"}));

// Short buffers are cut, always terminated, and never written past.
TEST(NumberStringBuffers, AreTruncatedWithinTheirLength) {
    char text[8];
    std::memset(text, '#', sizeof text);
    // The length given is 5 although the array has 8 bytes: four characters and the terminator
    // fill indices 0 to 4, so index 5 must keep its mark.
    AnalyzerHelpers::GetNumberString(0x0A, Hexadecimal, 64, text, 5);
    EXPECT_STREQ(text, "0x00");
    EXPECT_EQ(text[5], '#');
    AnalyzerHelpers::GetNumberString(0x0A, Hexadecimal, 8, text, 1);
    EXPECT_STREQ(text, "");
    // Refilled because the call before wrote a terminator at index 0; with length 0 not even that
    // may be written.
    std::memset(text, '#', sizeof text);
    AnalyzerHelpers::GetNumberString(0x0A, Hexadecimal, 8, text, 0);
    EXPECT_EQ(text[0], '#');
    // Nothing to compare here: the call only has to return without touching the null buffer.
    AnalyzerHelpers::GetNumberString(0x0A, Hexadecimal, 8, nullptr, 10);
}

struct TimeCase {
    U64 sample;
    U64 trigger;
    U32 rate;
    std::string expected;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << "sample " << c.sample << " trigger " << c.trigger << " rate " << c.rate;
}

class TimeStrings : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeStrings, AreExactSignedSeconds) {
    const TimeCase& c = GetParam();
    char text[128];
    AnalyzerHelpers::GetTimeString(c.sample, c.trigger, c.rate, text, sizeof text);
    EXPECT_EQ(std::string(text), c.expected);
}

// The text is (sample - trigger) / rate, cut and not rounded: 1 / 101 is 0.0099..., shown as
// 0.009. The decimals grow with the rate: one at 10, two at 100, three at 101 and 1000, eight at
// 24000000. A rate of 0 gives a plain 0 in place of a division.
INSTANTIATE_TEST_SUITE_P(Rates, TimeStrings,
                         ::testing::Values(TimeCase{300, 0, 24000000, "0.00001250"},
                                           TimeCase{0, 5, 10, "-0.5"}, TimeCase{15, 5, 10, "1.0"},
                                           TimeCase{7, 0, 1, "7.0"}, TimeCase{1, 0, 0, "0"},
                                           TimeCase{1, 0, 100, "0.01"}, TimeCase{1, 0, 101, "0.009"},
                                           TimeCase{99, 100, 24000000, "-0.00000004"},
                                           // 2^64-1 = (2^32-1)(2^32+1): large values stay exact.
                                           TimeCase{kAll, 0, 4294967295u, "4294967297.0000000000"},
                                           TimeCase{0, kAll, 1000, "-18446744073709551.615"}));

TEST(TimeStringBuffers, AreTruncatedWithinTheirLength) {
    char text[4];
    AnalyzerHelpers::GetTimeString(300, 0, 24000000, text, sizeof text);
    // Four bytes hold three characters and the terminator, so 0.00001250 is cut after 0.0.
    EXPECT_STREQ(text, "0.0");
}

TEST(ChannelOverlap, OnlyAssignedChannelsClash) {
    const std::vector<Channel> distinct{Channel(0, 0), Channel(0, 1), UNDEFINED_CHANNEL, UNDEFINED_CHANNEL};
    const std::vector<Channel> clash{Channel(0, 0), UNDEFINED_CHANNEL, Channel(0, 0)};
    const std::vector<Channel> otherDevice{Channel(0, 1), Channel(1, 1)};
    EXPECT_FALSE(AnalyzerHelpers::DoChannelsOverlap(distinct.data(), 4));
    EXPECT_TRUE(AnalyzerHelpers::DoChannelsOverlap(clash.data(), 3));
    EXPECT_FALSE(AnalyzerHelpers::DoChannelsOverlap(otherDevice.data(), 2));
    // With a count of 2 the repeated Channel(0, 0), at index 2, is not looked at, so the same
    // array no longer clashes.
    EXPECT_FALSE(AnalyzerHelpers::DoChannelsOverlap(clash.data(), 2));
    EXPECT_FALSE(AnalyzerHelpers::DoChannelsOverlap(nullptr, 3));
}

// The result is the sample times the third argument divided by the second, rounded up: 100 * 3000
// / 1000 is 300, and 1 * 1 / 3 becomes 1. If the second is 0 the sample comes back unchanged.
TEST(SimulationTarget, ScalesExactlyAndRoundsUp) {
    EXPECT_EQ(AnalyzerHelpers::AdjustSimulationTargetSample(100, 1000, 3000), 300u);
    EXPECT_EQ(AnalyzerHelpers::AdjustSimulationTargetSample(1, 3, 1), 1u);
    EXPECT_EQ(AnalyzerHelpers::AdjustSimulationTargetSample(0, 3, 1), 0u);
    EXPECT_EQ(AnalyzerHelpers::AdjustSimulationTargetSample(10, 0, 5), 10u);
    // The product of 2^63 and the rate does not fit in 64 bits, yet equal rates must return the
    // sample exactly.
    EXPECT_EQ(AnalyzerHelpers::AdjustSimulationTargetSample(U64{1} << 63, 4294967295u, 4294967295u),
              U64{1} << 63);
    // Here the quotient itself is too large for 64 bits, and the answer stops at the largest U64
    // instead of wrapping.
    EXPECT_EQ(AnalyzerHelpers::AdjustSimulationTargetSample(kAll, 1, 4294967295u), kAll);
}

TEST(Assert, RaisesTheMessageInsteadOfAborting) {
    try {
        AnalyzerHelpers::Assert("settings string is foreign");
        FAIL() << "Assert returned";
    } catch (const AnalyzerAssertError& e) {
        EXPECT_STREQ(e.what(), "settings string is foreign");
    }
    // A null message must still raise the exception and not be read as a string.
    EXPECT_THROW(AnalyzerHelpers::Assert(nullptr), AnalyzerAssertError);
}

} // namespace
