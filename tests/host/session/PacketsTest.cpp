// --packets A-B or A: packet numbers from 0, inclusive, and the texts that
// are refused with what to give instead.
#include "host/session/Packets.h"

#include <gtest/gtest.h>

#include "host/io/Errors.h"

namespace {

struct RangeCase {
    const char* text;
    // Both inclusive, so a single packet has first equal to last.
    U64 first, last;
};

TEST(Packets, ARangeOrOnePacket) {
    // Leading zeros are plain decimal (007 is 7), and 9999999999999999999 is above the signed
    // 64-bit maximum but still fits in U64.
    const RangeCase cases[] = {
        {"3", 3, 3},
        {"0-0", 0, 0},
        {"2-7", 2, 7},
        {"007-10", 7, 10},
        {"0-9999999999999999999", 0, 9999999999999999999ull},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto range = vornak::ParsePackets(c.text);
        // Stops here when there is no range, as the next lines dereference it.
        ASSERT_TRUE(range);
        EXPECT_EQ(range->first, c.first);
        EXPECT_EQ(range->last, c.last);
    }
    // An empty text is not an error: it gives no range, where the malformed texts below throw.
    EXPECT_FALSE(vornak::ParsePackets(""));
}

TEST(Packets, HoldsItsEndsAndWhatIsBetween) {
    const vornak::PacketRange range = *vornak::ParsePackets("2-4");
    EXPECT_FALSE(range.Holds(1));
    EXPECT_TRUE(range.Holds(2));
    EXPECT_TRUE(range.Holds(4));
    EXPECT_FALSE(range.Holds(5));
    EXPECT_TRUE(vornak::PacketRange{}.Holds(~U64{0})) << "the default range holds every packet";
}

TEST(Packets, TextsThatAreNoRangeAreRefusedSayingWhatToGive) {
    // The last one is 2^64, one more than U64 can hold, so overflow must be refused and not
    // wrapped to 0.
    const char* const noRange[] = {
        "x", "3-", "-3", "1-2-3", " 3", "+3", "3.5", "0x10", "18446744073709551616"};
    for (const char* text : noRange) {
        SCOPED_TRACE(text);
        try {
            vornak::ParsePackets(text);
            // Reached only when nothing was thrown; it records the failure and lets the loop go on
            // to the next text.
            ADD_FAILURE() << "accepted";
        } catch (const vornak::CommandError& e) {
            EXPECT_EQ(e.Kind(), vornak::Failure::BadInput);
            EXPECT_EQ(std::string(e.what()),
                      std::string("--packets ") + text + ": give A-B or A, packet numbers from 0");
        }
    }
    // Well formed but reversed, so it gets a message of its own instead of the one about the
    // syntax.
    try {
        vornak::ParsePackets("5-2");
        ADD_FAILURE() << "accepted 5-2";
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(std::string(e.what()), "--packets 5-2: the first packet comes after the last");
    }
}

} // namespace
