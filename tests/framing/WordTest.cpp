// Word assembly: widths, bit order, the four SPI modes with their markers,
// unassigned data lines and the enable polarity.
#include <gtest/gtest.h>

#include "FramingFixture.h"
#include "framing/FrameFlags.h"

namespace framingtest {
namespace {

constexpr U8 kFirst = FRAME_FLAG_PACKET_FIRST;
constexpr U8 kLast = FRAME_FLAG_PACKET_LAST;

// Shifting a 64-bit value by 64 is undefined in C++, so the full width is handled apart. For 9
// bits the result is 0x1FF.
U64 Mask(unsigned bits) { return bits == 64 ? ~U64{0} : (U64{1} << bits) - 1; }

struct ModeCase {
    BitState cpol;
    U32 cpha;
    AnalyzerResults::MarkerType marker;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << "cpol " << c.cpol << " cpha " << c.cpha; }

class SpiModes : public FramingTest, public ::testing::WithParamInterface<ModeCase> {};

// The waveform changes the data on the edge that does not sample, so a
// word read on the wrong edge comes out shifted.
TEST_P(SpiModes, SamplesOnItsEdgeAndMarksEveryOneOfThem) {
    const ModeCase& c = GetParam();
    SpiMode mode;
    mode.cpol = c.cpol;
    mode.cpha = c.cpha;
    SpiWaveform bus(mode);
    // Each MISO word is the complement of its MOSI word (0xC5 and 0x3A, 0x96 and 0x69), so the two
    // lines differ at every bit and swapped data lines cannot go unnoticed.
    bus.Gap(8).Packet({0xC5, 0x96}, {0x3A, 0x69});
    // The waveform and the settings hold the mode separately; without this call the worker would
    // decode with the default mode set by the fixture.
    UseMode(mode);

    const Decoded d = Decode(bus.Build());

    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0xC5, 0x96}));
    EXPECT_EQ(d.frames[0].mData2, 0x3Au);
    EXPECT_EQ(d.frames[1].mData2, 0x69u);
    std::vector<U64> sampling;
    for (std::size_t i = 0; i < 2; ++i) {
        const testsupport::SpiWordRecord& word = bus.Words()[i];
        // A frame spans the word's first to last clock edge in all four modes, even though only
        // one of the two edges of each bit samples.
        EXPECT_EQ(d.frames[i].mStartingSampleInclusive, word.firstEdge);
        EXPECT_EQ(d.frames[i].mEndingSampleInclusive, word.lastEdge);
        sampling.insert(sampling.end(), word.sampleEdges.begin(), word.sampleEdges.end());
    }
    // Compares positions and not just the count: eight markers per word, in the order sampled.
    EXPECT_EQ(d.ClockMarkerSamples(), sampling);
    for (const auto& m : d.clockMarkers)
        EXPECT_EQ(m.type, c.marker);
}

// The arrow follows the direction of the sampling edge. With the clock idling low the leading edge
// rises, so CPHA 0 gives an up arrow and CPHA 1 a down arrow; idling high turns both around.
INSTANTIATE_TEST_SUITE_P(AllFour, SpiModes,
                         ::testing::Values(ModeCase{BIT_LOW, 0, AnalyzerResults::UpArrow},
                                           ModeCase{BIT_LOW, 1, AnalyzerResults::DownArrow},
                                           ModeCase{BIT_HIGH, 0, AnalyzerResults::DownArrow},
                                           ModeCase{BIT_HIGH, 1, AnalyzerResults::UpArrow}));

struct WidthCase {
    U32 bits;
    std::vector<U64> words;
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.bits << " bits"; }

class WordWidth : public FramingTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WordWidth, OneFramePerWordOfExactlyThatManyClockCycles) {
    const WidthCase& c = GetParam();
    SpiMode mode;
    mode.bits = c.bits;
    SpiWaveform bus(mode);
    std::vector<U64> miso;
    // The complement is cut to the word width, as the upper bits of a U64 would otherwise stay
    // set: at 9 bits, 0x1A5 becomes 0x05A.
    for (U64 word : c.words)
        miso.push_back(~word & Mask(c.bits));
    bus.Gap(8).Packet(c.words, miso);
    UseMode(mode);

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.Mosi(), c.words);
    ASSERT_EQ(d.frames.size(), c.words.size());
    for (std::size_t i = 0; i < c.words.size(); ++i) {
        EXPECT_EQ(d.frames[i].mData2, miso[i]) << i;
        EXPECT_EQ(d.frames[i].mStartingSampleInclusive, bus.Words()[i].firstEdge) << i;
        EXPECT_EQ(d.frames[i].mEndingSampleInclusive, bus.Words()[i].lastEdge) << i;
    }
    // One marker per bit, so two 9-bit words give 18.
    EXPECT_EQ(d.ClockMarkerSamples().size(), c.bits * c.words.size());
    // All words share one packet, so only a lone word would carry both flags on its last frame.
    EXPECT_EQ(d.frames.back().mFlags, c.words.size() == 1 ? kFirst | kLast : kLast);
}

// 0x8000000000000001 has only its two outermost bits set, so losing a bit at either end of a
// 64-bit word changes the result.
INSTANTIATE_TEST_SUITE_P(Widths, WordWidth,
                         ::testing::Values(WidthCase{1, {1, 0, 1}}, WidthCase{9, {0x1A5, 0x0FF}},
                                           WidthCase{16, {0xBEEF, 0x0102}},
                                           WidthCase{64, {0xF0E1D2C3B4A59687, 0x8000000000000001}}),
                         [](const auto& p) { return std::to_string(p.param.bits) + "Bits"; });

TEST_F(FramingTest, LeastSignificantBitFirstPutsTheFirstBitOnTheLineIntoBitZero) {
    SpiWaveform bus; // drawn most significant bit first
    // Only the first MOSI word has a MISO counterpart here, and only that frame's MISO value is
    // checked below.
    bus.Gap(8).Packet({0x80, 0xC5}, {0x7F});
    Settings().mBitOrder = AnalyzerEnums::LsbFirst;

    const Decoded d = Decode(bus.Build());

    // The bits are reversed within the word: 0x80 becomes 0x01, and 0xC5 (11000101) becomes 0xA3
    // (10100011).
    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x01, 0xA3}));
    EXPECT_EQ(d.frames[0].mData2, 0xFEu);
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
    SpiWaveform bus;
    bus.Gap(8).Packet({0x5A, 0x0F}, {0xA5, 0xF0});
    // The waveform still draws both lines; only the assignment is removed, so a zero comes from
    // the settings and not from a quiet line.
    if (!c.mosi) Settings().mMosiChannel = UNDEFINED_CHANNEL;
    if (!c.miso) Settings().mMisoChannel = UNDEFINED_CHANNEL;

    const Decoded d = Decode(bus.Build());

    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[0].mData1, c.mosi ? 0x5Au : 0u);
    EXPECT_EQ(d.frames[1].mData1, c.mosi ? 0x0Fu : 0u);
    EXPECT_EQ(d.frames[0].mData2, c.miso ? 0xA5u : 0u);
    EXPECT_EQ(d.frames[1].mData2, c.miso ? 0xF0u : 0u);
    EXPECT_EQ(d.Flags(), (std::vector<U8>{kFirst, kLast}));
    // Flags and markers come from clock and enable, so both words still give 8 markers each, even
    // with neither data line assigned.
    EXPECT_EQ(d.ClockMarkerSamples().size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(Assignments, DataLines,
                         ::testing::Values(LinesCase{false, true}, LinesCase{true, false},
                                           LinesCase{false, false}));

TEST_F(FramingTest, EnableActiveHighOpensPacketsOnRisingEdges) {
    SpiMode mode;
    mode.enableActive = BIT_HIGH;
    SpiWaveform bus(mode);
    bus.Gap(8).Packet({0x12, 0x34});
    // A second packet shows that the closing edge is recognised as well: its single word is both
    // first and last, and it gets packet number 1.
    bus.Packet({0x56});
    UseMode(mode);

    const Decoded d = Decode(bus.Build());

    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x12, 0x34, 0x56}));
    EXPECT_EQ(d.Flags(), (std::vector<U8>{kFirst, kLast, kFirst | kLast}));
    EXPECT_EQ(d.packetOf, (std::vector<U64>{0, 0, 1}));
    EXPECT_EQ(d.packets, 2u);
}

// Decodes the same capture twice with a different width in between, so a width kept from the first
// run would show in the second.
TEST_F(FramingTest, EveryRunTakesTheSettingsInForceThen) {
    SpiWaveform bus;
    bus.Gap(8).Packet({0x12, 0x34});
    const auto capture = bus.Build();
    EXPECT_EQ(Decode(capture).Mosi(), (std::vector<U64>{0x12, 0x34}));

    Settings().mBitsPerWord = 16;
    const Decoded d = Decode(capture);

    // The 16 clock cycles that gave two 8-bit words now form one, with 0x12 in the upper half and
    // 0x34 in the lower. As the packet's only word it carries both flags.
    EXPECT_EQ(d.Mosi(), (std::vector<U64>{0x1234}));
    EXPECT_EQ(d.Flags(), (std::vector<U8>{kFirst | kLast}));
}

// Only a stored settings string can carry these widths. The run decodes
// nothing and still ends at the end of the data.
class UnsafeWidth : public FramingTest, public ::testing::WithParamInterface<U32> {};

TEST_P(UnsafeWidth, DecodesNothingAndEndsWithTheData) {
    SpiWaveform bus;
    bus.Gap(8).Packet({0x12, 0x34});
    bus.Packet({0x56});
    // Written straight into the field, the width reaches the worker as it is.
    Settings().mBitsPerWord = GetParam();

    const Decoded d = Decode(bus.Build());

    // The state is checked as well as the empty results, because a run that stopped with an error
    // could also leave no frames.
    EXPECT_EQ(d.state, sdkhost::WorkerState::EndOfData);
    EXPECT_TRUE(d.frames.empty());
    // The unfiltered marker list is tested, so an error square on the clock would fail here too.
    EXPECT_TRUE(d.clockMarkers.empty());
    EXPECT_EQ(d.packets, 0u);
}

// 0 and 65 are the nearest values on either side of the range, and 0xFFFFFFFF is the largest a U32
// can hold.
INSTANTIATE_TEST_SUITE_P(OutsideOneTo64, UnsafeWidth, ::testing::Values(0u, 65u, 4096u, 0xFFFFFFFFu));

} // namespace
} // namespace framingtest
