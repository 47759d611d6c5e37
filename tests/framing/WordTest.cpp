// Word assembly: widths, bit order, the four SPI modes with their markers,
// unassigned data lines and the enable polarity.
#include <gtest/gtest.h>

#include "FramingFixture.h"
#include "plugin/FrameFlags.h"

namespace framingtest {
namespace {

U64 Mask(unsigned bits) { return bits == 64 ? ~U64{0} : (U64{1} << bits) - 1; }

struct ModeCase {
    BitState cpol;
    AnalyzerEnums::Edge cpha;
    AnalyzerResults::MarkerType marker;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << "cpol " << c.cpol << " cpha " << c.cpha; }

class SpiMode : public FramingTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SpiMode, SamplesOnItsEdgeAndMarksEveryOneOfThem) {
    const ModeCase& c = GetParam();
    BusMode mode;
    mode.cpol = c.cpol;
    BusScript bus(mode);
    bus.Wait(30).Select().Wait(10);
    const std::vector<U64> first = bus.Word(0xC5, 0x3A, 8);
    const std::vector<U64> second = bus.Word(0x96, 0x69, 8);
    bus.Wait(10).Deselect();
    UseMode(mode);
    Settings().mSampleEdge = c.cpha;

    const Decoded d = Decode(bus.Build());

    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0xC5, 0x96}));
    EXPECT_EQ(d.frames[0].mData2, 0x3Au);
    EXPECT_EQ(d.frames[1].mData2, 0x69u);
    EXPECT_EQ(d.frames[0].mStartingSampleInclusive, first.front());
    EXPECT_EQ(d.frames[0].mEndingSampleInclusive, first.back() + BusScript::kHalfBit);
    EXPECT_EQ(d.frames[1].mStartingSampleInclusive, second.front());

    const U64 shift = c.cpha == AnalyzerEnums::LeadingEdge ? 0 : BusScript::kHalfBit;
    std::vector<U64> sampling;
    for (const auto* word : {&first, &second}) {
        for (U64 edge : *word)
            sampling.push_back(edge + shift);
    }
    EXPECT_EQ(d.ClockMarkerSamples(), sampling);
    for (const auto& m : d.clockMarkers)
        EXPECT_EQ(m.type, c.marker);
}

INSTANTIATE_TEST_SUITE_P(
    AllFour, SpiMode,
    ::testing::Values(ModeCase{BIT_LOW, AnalyzerEnums::LeadingEdge, AnalyzerResults::UpArrow},
                      ModeCase{BIT_LOW, AnalyzerEnums::TrailingEdge, AnalyzerResults::DownArrow},
                      ModeCase{BIT_HIGH, AnalyzerEnums::LeadingEdge, AnalyzerResults::DownArrow},
                      ModeCase{BIT_HIGH, AnalyzerEnums::TrailingEdge, AnalyzerResults::UpArrow}));

struct WidthCase {
    unsigned bits;
    std::vector<U64> words;
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.bits << " bits"; }

class WordWidth : public FramingTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WordWidth, OneFramePerWordOfExactlyThatManyClockCycles) {
    const WidthCase& c = GetParam();
    BusScript bus(BusMode{});
    bus.Wait(30).Select().Wait(10);
    for (U64 word : c.words)
        bus.Word(word, ~word, c.bits);
    bus.Wait(10).Deselect();
    Settings().mBitsPerWord = c.bits;

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.Mosi(), c.words);
    ASSERT_EQ(d.frames.size(), c.words.size());
    for (std::size_t i = 0; i < c.words.size(); ++i) {
        EXPECT_EQ(d.frames[i].mData2, ~c.words[i] & Mask(c.bits)) << i;
        EXPECT_EQ(d.frames[i].mEndingSampleInclusive - d.frames[i].mStartingSampleInclusive,
                  (c.bits - 1) * BusScript::kBitSamples + BusScript::kHalfBit);
    }
    EXPECT_EQ(d.ClockMarkerSamples().size(), c.bits * c.words.size());
    EXPECT_EQ(d.frames.back().mFlags, FRAME_FLAG_PACKET_LAST);
}

INSTANTIATE_TEST_SUITE_P(Widths, WordWidth,
                         ::testing::Values(WidthCase{1, {1, 0, 1}}, WidthCase{9, {0x1A5, 0x0FF}},
                                           WidthCase{16, {0xBEEF, 0x0102}},
                                           WidthCase{64, {0xF0E1D2C3B4A59687, 0x8000000000000001}}),
                         [](const auto& p) { return std::to_string(p.param.bits) + "Bits"; });

TEST_F(FramingTest, LeastSignificantBitFirstPutsTheFirstBitOnTheLineIntoBitZero) {
    BusScript bus(BusMode{}); // sent most significant bit first
    bus.Packet({0x80, 0xC5}, 8);
    Settings().mBitOrder = AnalyzerEnums::LsbFirst;

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x01, 0xA3}));
    EXPECT_EQ(d.frames[0].mData2, 0xFEu); // ~0x80 read backwards
}

struct LinesCase {
    bool mosi;
    bool miso;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << (c.mosi ? "MOSI" : "no MOSI") << ", " << (c.miso ? "MISO" : "no MISO");
}

class DataLines : public FramingTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(DataLines, AnUnassignedLineReadsAsZero) {
    const LinesCase& c = GetParam();
    BusScript bus(BusMode{});
    bus.Packet({0x5A, 0x0F}, 8);
    if (!c.mosi) Settings().mMosiChannel = UNDEFINED_CHANNEL;
    if (!c.miso) Settings().mMisoChannel = UNDEFINED_CHANNEL;

    const Decoded d = Decode(bus.Build());

    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[0].mData1, c.mosi ? 0x5Au : 0u);
    EXPECT_EQ(d.frames[1].mData1, c.mosi ? 0x0Fu : 0u);
    EXPECT_EQ(d.frames[0].mData2, c.miso ? 0xA5u : 0u);
    EXPECT_EQ(d.frames[1].mData2, c.miso ? 0xF0u : 0u);
    EXPECT_EQ(d.Flags(), (std::vector<U8>{FRAME_FLAG_PACKET_FIRST, FRAME_FLAG_PACKET_LAST}));
    EXPECT_EQ(d.ClockMarkerSamples().size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(Assignments, DataLines,
                         ::testing::Values(LinesCase{false, true}, LinesCase{true, false},
                                           LinesCase{false, false}));

TEST_F(FramingTest, EnableActiveHighOpensPacketsOnRisingEdges) {
    BusMode mode;
    mode.enableActive = BIT_HIGH;
    BusScript bus(mode);
    bus.Packet({0x12, 0x34}, 8);
    bus.Packet({0x56}, 8);
    UseMode(mode);

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x12, 0x34, 0x56}));
    EXPECT_EQ(d.Flags(), (std::vector<U8>{FRAME_FLAG_PACKET_FIRST, FRAME_FLAG_PACKET_LAST,
                                          FRAME_FLAG_PACKET_FIRST | FRAME_FLAG_PACKET_LAST}));
    EXPECT_EQ(d.packetOf, (std::vector<U64>{0, 0, 1}));
    EXPECT_EQ(d.packets, 2u);
}

TEST_F(FramingTest, EveryRunTakesTheSettingsInForceThen) {
    BusScript bus(BusMode{});
    bus.Packet({0x12, 0x34}, 8);
    const auto capture = bus.Build();
    EXPECT_EQ(Decode(capture).Mosi(), (std::vector<U64>{0x12, 0x34}));

    Settings().mBitsPerWord = 16;
    const Decoded d = Decode(capture);

    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x1234}));
    EXPECT_EQ(d.Flags(), (std::vector<U8>{FRAME_FLAG_PACKET_FIRST | FRAME_FLAG_PACKET_LAST}));
}

// Only a stored settings string can carry these widths. The run decodes
// nothing and still ends at the end of the data.
class UnsafeWidth : public FramingTest, public ::testing::WithParamInterface<U32> {};

TEST_P(UnsafeWidth, DecodesNothingAndEndsWithTheData) {
    BusScript bus(BusMode{});
    bus.Packet({0x12, 0x34}, 8);
    bus.Packet({0x56}, 8);
    Settings().mBitsPerWord = GetParam();

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.state, sdkhost::WorkerState::EndOfData);
    EXPECT_TRUE(d.frames.empty());
    EXPECT_TRUE(d.clockMarkers.empty());
    EXPECT_EQ(d.packets, 0u);
}

INSTANTIATE_TEST_SUITE_P(OutsideOneTo64, UnsafeWidth, ::testing::Values(0u, 65u, 4096u, 0xFFFFFFFFu));

} // namespace
} // namespace framingtest
