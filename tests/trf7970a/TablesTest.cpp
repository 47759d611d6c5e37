// The vocabulary's shape, and the bit-field texts of register values.
#include <bitset>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "trf7970a/Trf7970aTables.h"

namespace {

// Checks the register vocabulary from two sides: the shape of its tables, and the texts that
// DescribeRegisterValue makes from them. This first test walks RegisterBitFields and holds the
// lists to a closing entry of zeros, fields that do not overlap, and one source of text per field.
// The later tests pin which registers have a list, compare sample values with their exact text,
// and run the byte values of the registers through the describer to check the outer form of the
// result.
TEST(Tables, EveryFieldListIsWellFormed) {
    for (size_t reg = 0; reg < kRegisterCount; ++reg) {
        const BitFieldList& list = RegisterBitFields[reg];
        if (!list.Present()) continue;
        SCOPED_TRACE("register " + std::to_string(reg));
        // This has to stop the test, not just record a failure: the next line indexes size - 1,
        // which would wrap around for a size of 0.
        ASSERT_GE(list.size, 2u) << "a list holds a field and its end";
        const BitField& end = list.fields[list.size - 1];
        EXPECT_EQ(end.mask, 0);
        EXPECT_EQ(end.shift, 0);
        EXPECT_EQ(end.valueNames.texts, nullptr);
        EXPECT_EQ(end.format, nullptr);

        unsigned covered = 0;
        for (size_t i = 0; i + 1 < list.size; ++i) {
            const BitField& field = list.fields[i];
            SCOPED_TRACE("field " + std::to_string(i));
            ASSERT_GT(field.mask, 0) << "a mask-0 entry before the end cuts the list short";
            ASSERT_LE(field.mask, 0xFF);
            // Masks are stored unshifted, so the run of ones starts at bit 0: 0x07 & 0x08 is 0,
            // while a gap as in 0x05 & 0x06 leaves 0x04.
            ASSERT_EQ(field.mask & (field.mask + 1), 0) << "a field is a run of bits";
            const int width = static_cast<int>(std::bitset<8>(static_cast<unsigned>(field.mask)).count());
            EXPECT_GE(field.shift, 0);
            // A mask of 0x07 has width 3, so its shift may be 5 at most; beyond that the field
            // would leave the eight bits of the register.
            EXPECT_LE(field.shift + width, 8);
            const unsigned bits = static_cast<unsigned>(field.mask) << field.shift;
            EXPECT_EQ(covered & bits, 0u) << "fields overlap";
            covered |= bits;

            const bool named = field.valueNames.texts != nullptr;
            EXPECT_NE(named, field.format != nullptr) << "exactly one of value names and format";
            if (named) {
                // One name for each value the mask lets through: a 3-bit field with mask 0x07
                // needs 8, reserved values included.
                EXPECT_EQ(field.valueNames.count, static_cast<size_t>(field.mask) + 1);
            }
        }
    }
}

TEST(Tables, RegistersWithFieldLists) {
    const std::set<size_t> expected = {0x00, 0x01, 0x02, 0x03, 0x09, 0x0A, 0x0C,
                                       0x0D, 0x10, 0x19, 0x1C, 0x1D, 0x1E};
    std::set<size_t> present;
    for (size_t reg = 0; reg < kRegisterCount; ++reg)
        if (RegisterBitFields[reg].Present()) present.insert(reg);
    // Comparing whole sets catches a list that was added as well as one that was lost.
    EXPECT_EQ(present, expected);
    for (size_t reg = 0; reg < kRegisterCount; ++reg)
        EXPECT_NE(RegisterNames[reg], nullptr) << reg;
    for (size_t code = 0; code < kCommandNameCount; ++code)
        EXPECT_NE(CommandNames[code], nullptr) << code;
}

struct DescribeCase {
    S32 reg;
    // Signed and wider than a register, so that cases can pass -1 or set bits above the low byte.
    S32 value;
    const char* text;
};

// GoogleTest finds this through argument-dependent lookup and uses it in failure messages, so it
// must stay in the namespace of DescribeCase. Without it the struct would be printed as raw bytes.
void PrintTo(const DescribeCase& c, std::ostream* os) { *os << "register " << c.reg << " value " << c.value; }

class DescribeRegisterValueTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeRegisterValueTest, GivesTheFieldTexts) {
    const DescribeCase& c = GetParam();
    EXPECT_EQ(DescribeRegisterValue(c.reg, c.value), c.text);
}

// Texts are compared whole, trailing blank included. Register 0x1E with 0x35 (0011 0101) shows how
// one is built: bit 0 is set and gives the incomplete mark, bits 3-1 are 010 and give 2, bits 7-4
// are 0011 and give 03.
const std::vector<DescribeCase> kDescribeCases = {
    {0x00, 0x00,
     "[3V Oper] [Receiv Auto-enable] [AGC Off] [Main RX Input] [Full power] [RF out Not active] [Direct mode "
     "2] "
     "[Active Mode] "},
    {0x00, 0xFF,
     "[5V Oper] [Receiv activtd by field] [AGC On] [Aux RX Input] [Half power] [RF out Active] "
     "[Direct Mode 0|1] [Standby Mode] "},
    // Fields that name only their set state leave no trace when clear.
    {0x0C, 0x00, ""},
    {0x0C, 0x81, "[No Response/RF Coll. avoid. not fnshd] [End of TX] "},
    {0x0D, 0x08, ""},
    {0x0D, 0x0C, "[Interrupt enable for Parity] "},
    // Two values share one name.
    {0x03, 0x20, "[TX bit rate 106kbps] "},
    {0x09, 0x04, "[ASK 13%] [SYS_CLK disabled] "},
    {0x01, 0x1A, "[FeliCa 212 kbps] [RFID Mode] [Direct Mode 0] [RX CRC (CRC is present in the response)] "},
    {0x01, 0xFF,
     "[RESERVED] [NFC or Card Emulation Mode] [Direct Mode 1] [No RX CRC (CRC is not present in the "
     "response)] "},
    {0x02, 0xE0,
     "[Not Layer 4 compliant] [EGT after last byte is omitted] [SOF->0 length 10 etu] [SOF->0 length 02 etu] "
     "[EOF->0 length 10 etu] [ISO14443B TX space 7 etu] "},
    {0x10, 0x08,
     "[7 subcarrier pulses] [Anticollision framing (0x93, 0x95, 0x97)] [Next slot command in "
     "ISO15693: 18.88 us] "},
    // Formatted fields always print, zero included.
    {0x1C, 0x85, "[Bytes in the FIFO to read out: 5] [FIFO has more than 128 bytes] "},
    {0x1D, 0x0A, "[High/Middle Nibbles of Complete Bytes: 0A] "},
    {0x1E, 0x35,
     "[Last byte is incomplete] [Bits of the last broken byte: 2] [Low Nibble of Complete Bytes: 03] "},
    {0x1E, 0x00, "[Bits of the last broken byte: 0] [Low Nibble of Complete Bytes: 00] "},
    // Only the low byte counts, whatever the word width or sign.
    {0x0C, 0x1FF,
     "[No Response/RF Coll. avoid. not fnshd] [Coll.Error/RF Coll. done] [Framing or EOF error/RF Field "
     "change] "
     "[Parity Error/SDD Completed] [CRC Error/Protocol Error] [FIFO Hi or Lo/] [RX Start] [End of TX] "},
    {0x1D, -1, "[High/Middle Nibbles of Complete Bytes: FF] "},
    {0x1C, static_cast<S32>(0x80000003), "[Bytes in the FIFO to read out: 3] "},
    // Bit 3 of the target protocol register has a field of its own.
    {0x19, 0x08, "[Bit rate: RESERVED] [CE-Passive Target 106kbps] [CE-ISO14443A] "},
    {0x19, 0xD5,
     "[Bit rate: 106kbps] [CE-ISO14443B] [CE-FeliCa] [RF above collition avoidance level] [RF above "
     "wake-up level] "},
    // Registers without a list describe nothing.
    {0x04, 0xFF, ""},
    {0x1F, 0xFF, ""},
};

INSTANTIATE_TEST_SUITE_P(Examples, DescribeRegisterValueTest, ::testing::ValuesIn(kDescribeCases));

TEST(Tables, EveryValueOfEveryRegisterHasAWellFormedText) {
    // Each field that speaks ends in "] ", so the text is a run of "[...] ".
    for (S32 reg = 0; reg < static_cast<S32>(kRegisterCount); ++reg) {
        // The counter must be wider than a byte: a U8 could not exceed 0xFF, and the loop would
        // not end.
        for (S32 value = 0; value <= 0xFF; ++value) {
            const std::string text = DescribeRegisterValue(reg, value);
            // No text is a valid answer for registers without a list and for fields that stay
            // silent when clear. The checks below need at least one character.
            if (text.empty()) continue;
            EXPECT_EQ(text.front(), '[') << reg << " " << value;
            EXPECT_EQ(text.substr(text.size() - 2), "] ") << reg << " " << value;
        }
    }
}

} // namespace
