// Where the enable line leaves its active level decides what becomes of the
// word being read: emitted as a packet's last word, or dropped.
#include <gtest/gtest.h>

#include "FramingFixture.h"
#include "framing/FrameFlags.h"

namespace framingtest {
namespace {

struct Expected {
    U64 mosi;
    U8 flags;
    U64 packet;
};

struct CrossingCase {
    const char* name;
    U32 cpha;
    bool firstWord;      // the first packet opens with a whole word 0xA5
    unsigned cutAfter;   // clock edges of the word 0x3C sent next (16: all)
    bool shortLastFrame; // CPHA 0: the 0x3C frame ends on its last sampling edge
    std::vector<Expected> frames;
};

constexpr U8 kFirst = FRAME_FLAG_PACKET_FIRST;
constexpr U8 kLast = FRAME_FLAG_PACKET_LAST;
constexpr U8 kOnly = FRAME_FLAG_PACKET_FIRST | FRAME_FLAG_PACKET_LAST;
constexpr U32 kCpha0 = 0;
constexpr U32 kCpha1 = 1;

// The first packet is cut as the case says; a second packet holds the word
// 0x77 and shows that decoding goes on at the next activation.
const CrossingCase kCases[] = {
    {"AfterLastEdgeCpha0", kCpha0, true, 16, false, {{0xA5, kFirst, 0}, {0x3C, kLast, 0}, {0x77, kOnly, 1}}},
    {"AfterLastEdgeCpha1", kCpha1, true, 16, false, {{0xA5, kFirst, 0}, {0x3C, kLast, 0}, {0x77, kOnly, 1}}},
    {"OneWordPacketCpha0", kCpha0, true, 0, false, {{0xA5, kOnly, 0}, {0x77, kOnly, 1}}},
    {"OneWordPacketCpha1", kCpha1, true, 0, false, {{0xA5, kOnly, 0}, {0x77, kOnly, 1}}},
    {"NoClockEdgesCpha0", kCpha0, false, 0, false, {{0x77, kOnly, 0}}},
    {"NoClockEdgesCpha1", kCpha1, false, 0, false, {{0x77, kOnly, 0}}},
    {"BeforeLeadingEdgeOfBit3Cpha0", kCpha0, true, 6, false, {{0xA5, kFirst, 0}, {0x77, kOnly, 1}}},
    {"BeforeLeadingEdgeOfBit3Cpha1", kCpha1, true, 6, false, {{0xA5, kFirst, 0}, {0x77, kOnly, 1}}},
    {"InsideBit3Cpha0", kCpha0, true, 7, false, {{0xA5, kFirst, 0}, {0x77, kOnly, 1}}},
    {"InsideBit3Cpha1", kCpha1, true, 7, false, {{0xA5, kFirst, 0}, {0x77, kOnly, 1}}},
    {"BeforeLeadingEdgeOfLastBitCpha0", kCpha0, true, 14, false, {{0xA5, kFirst, 0}, {0x77, kOnly, 1}}},
    {"BeforeLeadingEdgeOfLastBitCpha1", kCpha1, true, 14, false, {{0xA5, kFirst, 0}, {0x77, kOnly, 1}}},
    {"InsideLastBitCpha0KeepsTheWord",
     kCpha0,
     true,
     15,
     true,
     {{0xA5, kFirst, 0}, {0x3C, kLast, 0}, {0x77, kOnly, 1}}},
    {"InsideLastBitCpha1DropsTheWord", kCpha1, true, 15, false, {{0xA5, kFirst, 0}, {0x77, kOnly, 1}}},
    {"OnlyWordCutCpha1", kCpha1, false, 9, false, {{0x77, kOnly, 0}}},
};

void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.name; }

class EnableCrossing : public FramingTest, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(EnableCrossing, EmitsOrDropsTheWordAsTheCrossingFalls) {
    const CrossingCase& c = GetParam();
    SpiMode mode;
    mode.cpha = c.cpha;
    SpiWaveform bus(mode);
    bus.Gap(8).Select().Gap(4);
    if (c.firstWord) bus.Word(0xA5, 0x5A);
    bus.Word(0x3C, 0xC3, c.cutAfter);
    // Enable leaves after the last edge drawn and before any later one.
    bus.Deselect().Gap(4);
    if (c.cutAfter % 2 == 1) bus.ClockEdge().Gap(4);
    bus.Gap(8).Packet({0x77}, {0x88});
    UseMode(mode);

    const Decoded d = Decode(bus.Build());

    ASSERT_EQ(d.frames.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.frames[i].mData1, c.frames[i].mosi);
        EXPECT_EQ(d.frames[i].mData2, static_cast<U8>(~c.frames[i].mosi));
        EXPECT_EQ(d.frames[i].mFlags, c.frames[i].flags);
        EXPECT_EQ(d.packetOf[i], c.frames[i].packet);
    }
    if (c.shortLastFrame) {
        EXPECT_EQ(d.frames[1].mEndingSampleInclusive, bus.Words()[1].lastEdge);
    }
    // A dropped word leaves no markers: eight per emitted word, no more.
    EXPECT_EQ(d.ClockMarkerSamples().size(), 8 * d.frames.size());
    EXPECT_TRUE(d.ErrorMarkerSamples().empty());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, EnableCrossing, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FramingTest, EnableLeavingInsideTheThirdWordKeepsTwoFramesWithoutALastFlag) {
    SpiWaveform bus;
    bus.Gap(8).Select().Gap(4);
    bus.Word(0x11, 0);
    bus.Word(0x22, 0);
    bus.Word(0x33, 0, 9);
    bus.Deselect().Gap(4).ClockEdge();

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x11, 0x22}));
    EXPECT_EQ(d.Flags(), (std::vector<U8>{kFirst, 0x00}));
    EXPECT_EQ(d.packetOf, (std::vector<U64>{0, 0}));
    std::vector<U64> sampling = bus.Words()[0].sampleEdges;
    sampling.insert(sampling.end(), bus.Words()[1].sampleEdges.begin(), bus.Words()[1].sampleEdges.end());
    EXPECT_EQ(d.ClockMarkerSamples(), sampling);
}

} // namespace
} // namespace framingtest
