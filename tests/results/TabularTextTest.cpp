// Tabular texts: one line per frame with the assigned lines' numbers.
#include "support/ResultsFixture.h"

namespace resultstest {
namespace {

struct TabularCase {
    bool mosi;
    bool miso;
    const char* line;
};

class FrameTabular : public ResultsTest, public ::testing::WithParamInterface<TabularCase> {};

TEST_P(FrameTabular, ShowsTheAssignedLines) {
    Assign(GetParam().mosi, GetParam().miso);
    // The frame holds a word for both lines in each case, so a missing one in the text comes from
    // the assignment.
    AddPacket({{0, 0x21, 0x0A}});
    EXPECT_EQ(Host().FrameTabular(0, Hexadecimal), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(Assignments, FrameTabular,
                         ::testing::Values(TabularCase{true, true, "MOSI: 0x21;  MISO: 0x0A"},
                                           TabularCase{true, false, "MOSI: 0x21"},
                                           TabularCase{false, true, "MISO: 0x0A"}));

class Tabular : public ResultsTest {};

TEST_F(Tabular, ErrorFramesShowTheirWordsLikeAnyOther) {
    // Both words of an error frame are zero here; the text gives no hint of the error.
    AddErrorFrame(0, 50);
    ClosePacket();
    EXPECT_EQ(Host().FrameTabular(0, Hexadecimal), std::vector<std::string>{"MOSI: 0x00;  MISO: 0x00"});
}

TEST_F(Tabular, PacketsAndTransactionsAreNotSupported) {
    AddPacket({{0, 0x21}});
    const std::vector<std::string> expected{"not supported"};
    // Index 0 exists, 5 does not and ~0 is the largest value, so the answer must not depend on
    // finding the packet. Transactions get the same check in another base.
    for (U64 index : {U64{0}, U64{5}, ~U64{0}}) {
        EXPECT_EQ(Host().PacketTabular(index, Hexadecimal), expected);
        EXPECT_EQ(Host().TransactionTabular(index, Decimal), expected);
    }
}

} // namespace
} // namespace resultstest
