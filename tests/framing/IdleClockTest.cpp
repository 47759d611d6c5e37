// A packet may only start with the clock at its idle level; otherwise the
// enable period becomes one error frame and the clock gets an error square.
#include <gtest/gtest.h>

#include "FramingFixture.h"
#include "framing/FrameFlags.h"

namespace framingtest {
namespace {

constexpr U8 kErrorFlags = FRAME_FLAG_ERROR | FRAME_FLAG_DISPLAY_AS_ERROR;
constexpr U8 kFirst = FRAME_FLAG_PACKET_FIRST;
constexpr U8 kLast = FRAME_FLAG_PACKET_LAST;

struct Period {
    U64 activation;
    U64 end;
};

// An enable period whose activation finds the clock away from idle; the
// clock toggles inside it, as a word sent in the wrong mode would.
Period BadPeriod(SpiWaveform& bus) {
    bus.Gap(8).ClockEdge().Gap(8);
    Period p{bus.Now(), 0};
    bus.Select().Gap(4);
    bus.Word(0xFF, 0xFF);
    p.end = bus.Now();
    bus.Deselect().Gap(4).ClockEdge().Gap(4);
    return p;
}

class IdleClock : public FramingTest, public ::testing::WithParamInterface<int> {};

TEST_P(IdleClock, EveryBadPeriodGivesOneErrorFrameGroupedWithTheNextPacket) {
    SpiWaveform bus;
    std::vector<Period> bad;
    for (int i = 0; i < GetParam(); ++i)
        bad.push_back(BadPeriod(bus));
    bus.Gap(8).Packet({0x5A, 0x6B});
    const Period trailing = BadPeriod(bus);

    const Decoded d = Decode(bus.Build());

    ASSERT_EQ(d.frames.size(), bad.size() + 3);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        const Frame& f = d.frames[i];
        EXPECT_EQ(f.mFlags, kErrorFlags);
        EXPECT_EQ(f.mStartingSampleInclusive, bad[i].activation);
        EXPECT_EQ(f.mEndingSampleInclusive, bad[i].end);
        EXPECT_EQ(f.mData1, 0u);
        EXPECT_EQ(f.mData2, 0u);
        EXPECT_EQ(f.mType, 0u);
        EXPECT_EQ(d.packetOf[i], 0u);
    }
    const std::size_t w = bad.size();
    EXPECT_EQ(d.frames[w].mData1, 0x5Au);
    EXPECT_EQ(d.frames[w].mFlags, kFirst);
    EXPECT_EQ(d.frames[w + 1].mFlags, kLast);
    EXPECT_EQ(d.packetOf[w + 1], 0u);
    // The error frame after the last packet waits for a commit that never
    // comes: the data end first.
    EXPECT_EQ(d.frames[w + 2].mFlags, kErrorFlags);
    EXPECT_EQ(d.frames[w + 2].mStartingSampleInclusive, trailing.activation);
    EXPECT_EQ(d.packetOf[w + 2], kNoPacket);

    std::vector<U64> squares;
    for (const Period& p : bad)
        squares.push_back(p.activation);
    squares.push_back(trailing.activation);
    EXPECT_EQ(d.ErrorMarkerSamples(), squares);
    EXPECT_EQ(d.ClockMarkerSamples().size(), 16u);
    EXPECT_TRUE(d.otherMarkers.empty());
}

INSTANTIATE_TEST_SUITE_P(BadPeriodsInARow, IdleClock, ::testing::Values(0, 1, 3));

TEST_F(FramingTest, WithoutEnableAWrongIdleLevelGivesOneSquareAndDecodingStartsAnEdgeLater) {
    SpiWaveform bus(SpiMode(), 0);
    bus.ClockEdge(); // the capture starts with the clock away from idle
    bus.Gap(8).ClockEdge();
    bus.Gap(8).Packet({0x81, 0x42, 0x24});
    Settings().mEnableChannel = UNDEFINED_CHANNEL;

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.ErrorMarkerSamples(), (std::vector<U64>{0}));
    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x81, 0x42, 0x24}));
    EXPECT_EQ(d.Flags(), (std::vector<U8>{kFirst, 0, 0}));
    EXPECT_EQ(d.frames[0].mStartingSampleInclusive, bus.Words()[0].firstEdge);
    EXPECT_EQ(d.packetOf, (std::vector<U64>(3, kNoPacket)));
}

TEST_F(FramingTest, WithoutEnableWordsRunOnAcrossEnableEdgesWithoutPackets) {
    SpiWaveform bus;
    bus.Gap(8).Packet({0x01, 0x02});
    // Enable leaves in the middle of this word; unassigned, it cuts nothing.
    bus.Select().Gap(4);
    bus.Word(0x03, 0, 7);
    bus.Deselect().Gap(4).Select().Gap(4);
    bus.ClockEdge().Gap(4);
    bus.Word(0x30, 0, 8);
    bus.Deselect().Gap(8);
    bus.Packet({0x04});
    Settings().mEnableChannel = UNDEFINED_CHANNEL;

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(d.Flags(), (std::vector<U8>{kFirst, 0, 0, 0}));
    EXPECT_EQ(d.packetOf, (std::vector<U64>(4, kNoPacket)));
    EXPECT_EQ(d.packets, 0u);
    EXPECT_TRUE(d.ErrorMarkerSamples().empty());
}

TEST_F(FramingTest, APeriodAlreadyActiveAtTheStartIsSkipped) {
    SpiWaveform bus(SpiMode(), 0);
    bus.Select(); // the capture starts inside an enable period
    bus.Gap(4).Word(0xEE, 0xEE, 5).ClockEdge().Gap(4).Deselect();
    bus.Gap(8).Packet({0x35});

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x35}));
    EXPECT_EQ(d.Flags(), (std::vector<U8>{kFirst | kLast}));
    EXPECT_TRUE(d.ErrorMarkerSamples().empty());
}

} // namespace
} // namespace framingtest
