// The host's one hex formatter and case fold.
#include <gtest/gtest.h>

#include "host/io/Text.h"

namespace {

// Checks hex formatting and lower-casing against fixed texts, mostly at the limits of their input.
TEST(Text, HexIsUpperCaseWithAtLeastTheDigitsAsked) {
    EXPECT_EQ(vornak::Hex(0), "0x00");
    EXPECT_EQ(vornak::Hex(0x5), "0x05");
    EXPECT_EQ(vornak::Hex(0xAB), "0xAB");
    EXPECT_EQ(vornak::Hex(0x1234), "0x1234");
    EXPECT_EQ(vornak::Hex(0x5, 4), "0x0005");
    EXPECT_EQ(vornak::Hex(0x5, 1), "0x5");
    EXPECT_EQ(vornak::Hex(~U64{0}), "0xFFFFFFFFFFFFFFFF");
    // More digits than the 16 a 64-bit value can fill, so padding must go beyond them.
    EXPECT_EQ(vornak::Hex(1, 18), "0x000000000000000001");
}

TEST(Text, AsciiLowerFoldsOnlyAsciiLetters) {
    EXPECT_EQ(vornak::AsciiLower("CLK_CS#"), "clk_cs#");
    EXPECT_EQ(vornak::AsciiLower("None"), "none");
    EXPECT_EQ(vornak::AsciiLower(".VCD"), ".vcd");
    // The characters just outside A-Z and a-z, and bytes above 127, must stay as they are.
    EXPECT_EQ(vornak::AsciiLower("\xc3\x9c-Z@[`{"), "\xc3\x9c-z@[`{");
    EXPECT_EQ(vornak::AsciiLower(""), "");
}

} // namespace
