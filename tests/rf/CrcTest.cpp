// The three CRCs against values known from the standards' examples and the
// usual check strings, in the byte order each goes over the air.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rf/Crc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the characters without a terminating zero, so "123456789" gives nine bytes.
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct CrcVector {
    const char* name;
    rf::CrcKind kind;
    Bytes data;
    // The CRC as a number, apart from the order in which its bytes are sent.
    std::uint16_t crc;
    Bytes wire; // the two CRC bytes as sent
};

// Kinds A and B send the low byte first, so 0x1EA0 goes out as A0 1E. FeliCa sends the high byte
// first, so 0x31C3 goes out as 31 C3.
const CrcVector kVectors[] = {
    {"CRC_A of 00 00", rf::CrcKind::A, {0x00, 0x00}, 0x1EA0, {0xA0, 0x1E}},
    {"CRC_A of HLTA", rf::CrcKind::A, {0x50, 0x00}, 0xCD57, {0x57, 0xCD}},
    {"CRC_A of RATS", rf::CrcKind::A, {0xE0, 0x80}, 0x7331, {0x31, 0x73}},
    {"CRC_A of the check string", rf::CrcKind::A, Ascii("123456789"), 0xBF05, {0x05, 0xBF}},
    {"CRC_B of the check string", rf::CrcKind::B, Ascii("123456789"), 0x906E, {0x6E, 0x90}},
    {"CRC_B of REQB", rf::CrcKind::B, {0x05, 0x00, 0x00}, 0xFF71, {0x71, 0xFF}},
    {"ISO15693 Inventory", rf::CrcKind::B, {0x26, 0x01, 0x00}, 0x0AF6, {0xF6, 0x0A}},
    {"FeliCa of the check string", rf::CrcKind::Felica, Ascii("123456789"), 0x31C3, {0x31, 0xC3}},
};

TEST(Crc, KnownVectorsAndTheirByteOrder) {
    for (const CrcVector& v : kVectors) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(rf::ComputeCrc(v.kind, v.data), v.crc);
        // Works on a copy, as AppendCrc changes the vector it is given.
        Bytes framed = v.data;
        rf::AppendCrc(v.kind, framed);
        ASSERT_EQ(framed.size(), v.data.size() + 2);
        EXPECT_EQ(Bytes(framed.end() - 2, framed.end()), v.wire);
        EXPECT_TRUE(rf::HasValidCrc(v.kind, framed));
    }
}

TEST(Crc, CheckFailsOnAnyFlippedBitAndOnTheWrongKind) {
    for (const CrcVector& v : kVectors) {
        SCOPED_TRACE(v.name);
        Bytes framed = v.data;
        rf::AppendCrc(v.kind, framed);
        // Runs over the two CRC bytes too, so damage to the CRC itself must also be noticed. Bit
        // 9, for example, is mask 0x02 in byte 1.
        for (std::size_t bit = 0; bit < framed.size() * 8; ++bit) {
            Bytes flipped = framed;
            flipped[bit / 8] = static_cast<std::uint8_t>(flipped[bit / 8] ^ (1U << (bit % 8)));
            EXPECT_FALSE(rf::HasValidCrc(v.kind, flipped)) << "bit " << bit;
        }
        // Kind A is checked as B, and both B and FeliCa are checked as A.
        const rf::CrcKind other = v.kind == rf::CrcKind::A ? rf::CrcKind::B : rf::CrcKind::A;
        EXPECT_FALSE(rf::HasValidCrc(other, framed));
    }
}

TEST(Crc, FewerThanTwoBytesHoldNoCrc) {
    EXPECT_FALSE(rf::HasValidCrc(rf::CrcKind::A, {}));
    EXPECT_FALSE(rf::HasValidCrc(rf::CrcKind::B, {0x00}));
    // Two bytes are the CRC of nothing: the initial value, as each kind sends it.
    EXPECT_TRUE(rf::HasValidCrc(rf::CrcKind::A, {0x63, 0x63}));
    // Kind B starts from 0xFFFF and inverts its result, while FeliCa starts from zero and does
    // not, so both end at 00 00.
    EXPECT_TRUE(rf::HasValidCrc(rf::CrcKind::B, {0x00, 0x00}));
    EXPECT_TRUE(rf::HasValidCrc(rf::CrcKind::Felica, {0x00, 0x00}));
}

} // namespace
