// The shared SPI waveform builder: other test programs trust it to draw
// exactly the mode it is given, so its output is checked by reading the
// lines back the way a receiver would.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <AnalyzerChannelData.h>
#include <AnalyzerHelpers.h>

#include "support/TestSupport.h"

namespace {

using testsupport::SpiMode;
using testsupport::SpiWaveform;

// One point of the mode grid. enableActive is the level that means selected, so the enable line is
// expected to rest at its inverse.
struct ModeCase {
    U32 bits;
    AnalyzerEnums::ShiftOrder order;
    BitState cpol;
    U32 cpha;
    BitState enableActive;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of ModeCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.bits << " bits, " << (c.order == AnalyzerEnums::MsbFirst ? "MSB" : "LSB") << " first, CPOL "
        << c.cpol << ", CPHA " << c.cpha << ", enable active " << c.enableActive;
}

class SpiWaveformModes : public ::testing::TestWithParam<ModeCase> {};

// True when a transition lies within one sample of the given one: for 10, transitions at 9, 10 and
// 11 count, 8 and 12 do not. One is added on either side instead of subtracted, so sample 0 cannot
// wrap round.
bool ChangesNear(const sdkhost::TransitionList& transitions, U64 sample) {
    return std::any_of(transitions.begin(), transitions.end(),
                       [&](U64 t) { return t + 1 >= sample && t <= sample + 1; });
}

TEST_P(SpiWaveformModes, SampledLinesGiveBackTheWords) {
    const ModeCase& c = GetParam();
    SpiMode mode;
    mode.bits = c.bits;
    mode.order = c.order;
    mode.cpol = c.cpol;
    mode.cpha = c.cpha;
    mode.enableActive = c.enableActive;
    // Shifting a 64-bit value by 64 is undefined, so the full width has its own branch. A width of
    // 12 gives 0xFFF.
    const U64 mask = c.bits == 64 ? ~U64{0} : (U64{1} << c.bits) - 1;
    // The words are cut to the width, since higher bits could not come back: at 8 bits MOSI
    // carries 0x78, 0x01, 0xFF and MISO 0x0F, 0xFF, 0x00. The word 1 reads differently in the two
    // shift orders when the width is above one, so a swapped order shows up.
    const std::vector<U64> mosi{0xA5C3F00F12345678ull & mask, 1, mask};
    const std::vector<U64> miso{0x0F0F0F0F0F0F0F0Full & mask, mask, 0};
    SpiWaveform wave(mode);
    wave.Packet(mosi, miso);
    const auto capture = wave.Build();

    // An assertion that ends the test, because the lines are indexed right below.
    ASSERT_EQ(capture->lines.size(), 4u);
    EXPECT_EQ(capture->lines[SpiWaveform::kClock].initial, c.cpol);
    EXPECT_EQ(capture->lines[SpiWaveform::kEnable].initial, Invert(c.enableActive));
    AnalyzerChannelData mosiLine(capture->lines[SpiWaveform::kMosi], capture->sampleCount, nullptr);
    AnalyzerChannelData misoLine(capture->lines[SpiWaveform::kMiso], capture->sampleCount, nullptr);
    AnalyzerChannelData clock(capture->lines[SpiWaveform::kClock], capture->sampleCount, nullptr);
    AnalyzerChannelData enable(capture->lines[SpiWaveform::kEnable], capture->sampleCount, nullptr);

    // The sampling edge rises when idle low and sampling on the leading edge,
    // or idle high and sampling on the trailing one.
    const BitState levelAfterSampling = (c.cpol == BIT_LOW) == (c.cpha == 0) ? BIT_HIGH : BIT_LOW;
    // The records are indexed by the word number of mosi, so a missing one has to end the test
    // here.
    ASSERT_EQ(wave.Words().size(), mosi.size());
    for (std::size_t w = 0; w < mosi.size(); ++w) {
        const testsupport::SpiWordRecord& word = wave.Words()[w];
        // Each bit takes two clock edges and is sampled on one of them.
        ASSERT_EQ(word.sampleEdges.size(), c.bits);
        EXPECT_EQ(word.edgesDrawn, 2 * c.bits);
        // With CPHA 0 the leading edge samples, so the first sample falls on the first edge; with
        // CPHA 1 it falls one half period later.
        EXPECT_EQ(word.sampleEdges.front(), c.cpha == 0 ? word.firstEdge : word.firstEdge + mode.halfPeriod);
        // Edges are a half period apart: 8 bits make 16 edges, so the last comes 15 half periods
        // after the first.
        EXPECT_EQ(word.lastEdge, word.firstEdge + (2 * c.bits - 1) * mode.halfPeriod);
        U64 mosiWord = 0, misoWord = 0;
        DataBuilder mosiBits, misoBits;
        // The builder writes through the pointer it is given, so the value compared after the loop
        // is filled in by the AddBit calls.
        mosiBits.Reset(&mosiWord, c.order, c.bits);
        misoBits.Reset(&misoWord, c.order, c.bits);
        for (U64 s : word.sampleEdges) {
            // Data has to be still one sample before and after the sampling edge as well as on it,
            // otherwise the level read would depend on how a receiver treats the edge sample.
            ASSERT_FALSE(ChangesNear(capture->lines[SpiWaveform::kMosi].transitions, s))
                << "MOSI moves at " << s;
            ASSERT_FALSE(ChangesNear(capture->lines[SpiWaveform::kMiso].transitions, s))
                << "MISO moves at " << s;
            mosiLine.AdvanceToAbsPosition(s);
            misoLine.AdvanceToAbsPosition(s);
            // The return value is the number of clock edges passed. Neighbouring sampling edges
            // are two apart, also from one word to the next. The exception is the very first
            // sample with CPHA 0, which has one edge before or at it.
            EXPECT_EQ(clock.AdvanceToAbsPosition(s), c.cpha == 0 && w == 0 && s == word.firstEdge ? 1u : 2u);
            // A position on an edge reads the level after that edge, so this checks the direction
            // of the sampling edge too.
            EXPECT_EQ(clock.GetBitState(), levelAfterSampling);
            enable.AdvanceToAbsPosition(s);
            EXPECT_EQ(enable.GetBitState(), c.enableActive);
            mosiBits.AddBit(mosiLine.GetBitState());
            misoBits.AddBit(misoLine.GetBitState());
        }
        EXPECT_EQ(mosiWord, mosi[w]) << "word " << w;
        EXPECT_EQ(misoWord, miso[w]) << "word " << w;
    }
    clock.AdvanceToAbsPosition(capture->sampleCount - 1);
    EXPECT_EQ(clock.GetBitState(), c.cpol) << "the clock ends idle";
    enable.AdvanceToAbsPosition(capture->sampleCount - 1);
    EXPECT_EQ(enable.GetBitState(), Invert(c.enableActive));
}

// Four widths, two shift orders, two clock polarities and two phases give 32 cases. The enable
// level is tied to the clock polarity and not crossed with it: an idle-low clock goes with an
// active-low enable, an idle-high clock with an active-high one.
std::vector<ModeCase> AllModes() {
    std::vector<ModeCase> modes;
    for (U32 bits : {1u, 8u, 12u, 64u})
        for (auto order : {AnalyzerEnums::MsbFirst, AnalyzerEnums::LsbFirst})
            for (BitState cpol : {BIT_LOW, BIT_HIGH})
                for (U32 cpha : {0u, 1u})
                    modes.push_back(ModeCase{bits, order, cpol, cpha, cpol == BIT_LOW ? BIT_LOW : BIT_HIGH});
    return modes;
}

INSTANTIATE_TEST_SUITE_P(Modes, SpiWaveformModes, ::testing::ValuesIn(AllModes()));

// The third argument of Word limits the clock edges drawn. After an odd number such as 5 the clock
// rests at its non-idle level, and Deselect must not add a sixth edge to bring it back.
TEST(SpiWaveformPartial, AWordCutShortLeavesTheClockWhereItStopped) {
    SpiWaveform wave;
    wave.Select().Gap(4).Word(0xFF, 0, 5).Deselect();
    const auto capture = wave.Build();
    EXPECT_EQ(wave.Words().front().edgesDrawn, 5u);
    EXPECT_EQ(capture->lines[SpiWaveform::kClock].transitions.size(), 5u);
    EXPECT_EQ(wave.Words().front().sampleEdges.size(), 2u); // CPHA 1: trailing edges 2 and 4
    // The enable edge comes a half period after the last clock edge.
    EXPECT_EQ(capture->lines[SpiWaveform::kEnable].transitions.back(), wave.Words().front().lastEdge + 4);
}

TEST(LevelStrings, BecomeInitialLevelAndTransitions) {
    // Spaces take up no sample, so the second group starts at sample 4. The levels are 0 0 1 1 1 0
    // 1 0, which change at 2, 5, 6 and 7.
    const auto line = testsupport::LineFromLevels("x", "0011 1010");
    EXPECT_EQ(line.initial, BIT_LOW);
    EXPECT_EQ(line.transitions, (std::vector<U64>{2, 5, 6, 7}));
    EXPECT_EQ(testsupport::SamplesIn("0011 1010"), 8u);
    // Bars and underscores are skipped as well: the levels are 1 1 0, with one change at sample 2.
    EXPECT_EQ(testsupport::LineFromLevels("y", "1|1_0").transitions, std::vector<U64>{2});
}

} // namespace
