// Packing and unpacking words, clock timing, and simulated lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <AnalyzerHelpers.h>
#include <SimulationChannelDescriptor.h>
#include <host/Access.h>

namespace {

// Checks the helpers that turn words into bits and back, the clock that turns time into sample
// counts, and the simulated lines that record edges. A word case runs both ways: the extractor's
// output is compared with the written wire string, and that string then rebuilds the word, so an
// error shared by both halves cannot cancel out. The clock and line tests keep one object through
// a series of calls, because the leftover fraction or the current sample carries over from call to
// call.
struct WordCase {
    U64 value;
    U32 bits;
    AnalyzerEnums::ShiftOrder order;
    std::string wire; // the bits in the order they are sent
};

// Without this GoogleTest would print the case as raw bytes.
void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.bits << " bits " << (c.order == AnalyzerEnums::MsbFirst ? "MSB" : "LSB") << " first";
}

class WordBits : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordBits, ExtractorSendsAndBuilderRebuilds) {
    const WordCase& c = GetParam();
    BitExtractor extractor(c.value, c.order, c.bits);
    std::string wire;
    for (U32 i = 0; i < c.bits; ++i)
        wire += extractor.GetNextBit() == BIT_HIGH ? '1' : '0';
    EXPECT_EQ(wire, c.wire);
    EXPECT_EQ(extractor.GetNextBit(), BIT_LOW) << "past the last bit";

    // Begins with ones so that bits left over from before Reset would show in the comparison.
    U64 word = ~U64{0}; // Reset clears it
    DataBuilder builder;
    builder.Reset(&word, c.order, c.bits);
    for (char bit : wire)
        builder.AddBit(bit == '1' ? BIT_HIGH : BIT_LOW);
    builder.AddBit(BIT_HIGH); // beyond the width: ignored
    // Shifting a 64-bit value by 64 is undefined, so full width has its own branch. For 8 bits the
    // mask is 0xFF, and 0x181 must come back as 0x81.
    const U64 mask = c.bits >= 64 ? ~U64{0} : (U64{1} << c.bits) - 1;
    EXPECT_EQ(word, c.value & mask);
}

// 0x81 reads the same in both directions, so the uneven patterns 0x03 and 0xA01 are the ones that
// tell the bit orders apart. The 64-bit rows put ones at both ends of the word.
INSTANTIATE_TEST_SUITE_P(Widths, WordBits,
                         ::testing::Values(WordCase{1, 1, AnalyzerEnums::MsbFirst, "1"},
                                           WordCase{1, 1, AnalyzerEnums::LsbFirst, "1"},
                                           WordCase{0x81 | 0x100, 8, AnalyzerEnums::MsbFirst, "10000001"},
                                           WordCase{0x03, 8, AnalyzerEnums::MsbFirst, "00000011"},
                                           WordCase{0x03, 8, AnalyzerEnums::LsbFirst, "11000000"},
                                           WordCase{0xA01, 12, AnalyzerEnums::MsbFirst, "101000000001"},
                                           WordCase{0xA01, 12, AnalyzerEnums::LsbFirst, "100000000101"},
                                           WordCase{0x8000000000000001ull, 64, AnalyzerEnums::MsbFirst,
                                                    "1" + std::string(62, '0') + "1"},
                                           WordCase{0x8000000000000003ull, 64, AnalyzerEnums::LsbFirst,
                                                    "11" + std::string(61, '0') + "1"}));

// Expects nothing beyond getting through: bits added before Reset, or with a null target, must not
// be written anywhere.
TEST(DataBuilder, WithoutATargetIgnoresBits) {
    DataBuilder builder;
    builder.AddBit(BIT_HIGH);
    builder.Reset(nullptr, AnalyzerEnums::MsbFirst, 8);
    builder.AddBit(BIT_HIGH);
}

// 1.5 samples per half period: the whole samples alternate and their sum
// never drifts from the exact time.
TEST(ClockGenerator, CarriesTheFractionSoLongRunsDoNotDrift) {
    ClockGenerator clock;
    // 3000000 samples a second over two half periods of a 1 MHz clock gives the 1.5.
    clock.Init(1000000.0, 3000000);
    U64 total = 0;
    for (U64 i = 1; i <= 1000000; ++i) {
        const U32 step = clock.AdvanceByHalfPeriod();
        ASSERT_TRUE(step == 1 || step == 2) << step;
        total += step;
        // Integer division rounds the exact time down: after 3 steps it is 4.5, so the bound is 4.
        // The running total may equal that or lag by one, but may not run ahead.
        ASSERT_LE(total, 3 * i / 2);
        ASSERT_GE(total + 1, 3 * i / 2);
    }
    EXPECT_EQ(total, 1500000u);

    clock.Init(7000000.0, 100000000); // 7.142857... samples per half period
    total = 0;
    // Two half periods at a time are 14.285714... samples, and 700000 such calls make exactly
    // 10000000.
    for (int i = 0; i < 700000; ++i)
        total += clock.AdvanceByHalfPeriod(2.0);
    EXPECT_EQ(total, 10000000u);
}

TEST(ClockGenerator, TimeAndZeroFrequency) {
    ClockGenerator clock;
    clock.Init(1000.0, 1000000);
    EXPECT_EQ(clock.AdvanceByTimeS(0.0015), 1500u);
    // A half period is 500 samples here, and half of that is 250.
    EXPECT_EQ(clock.AdvanceByHalfPeriod(0.5), 250u);
    // No frequency means no movement, rather than a division by zero.
    clock.Init(0.0, 1000000);
    EXPECT_EQ(clock.AdvanceByHalfPeriod(), 0u);
}

TEST(SimulationChannel, RecordsTransitionsStrictlyAscending) {
    SimulationChannelDescriptor line;
    line.SetInitialBitState(BIT_LOW);
    line.Transition(); // at sample 0: a different start, not an edge
    EXPECT_EQ(line.GetInitialBitState(), BIT_HIGH);
    line.Advance(5);
    line.TransitionIfNeeded(BIT_HIGH); // already high
    line.Transition();
    line.Advance(3);
    // Up and down again at sample 8, which must leave no trace. The line is still low at 10, so
    // TransitionIfNeeded adds the second recorded edge there.
    line.Transition();
    line.Transition(); // back on the same sample: no edge at all
    line.Advance(2);
    line.TransitionIfNeeded(BIT_HIGH);
    EXPECT_EQ(line.GetTransitions(), (std::vector<U64>{5, 10}));
    EXPECT_EQ(line.GetCurrentBitState(), BIT_HIGH);
    EXPECT_EQ(line.GetCurrentSampleNumber(), 10u);
}

// The host takes a line's settled transitions out as it writes them; the
// line goes on as if it still held them.
TEST(SimulationChannel, TakenTransitionsLeaveTheLineAsItWas) {
    SimulationChannelDescriptor line;
    line.SetInitialBitState(BIT_LOW);
    for (U32 i = 0; i < 4; ++i) {
        line.Advance(5);
        line.Transition();
    }
    std::vector<U64> taken;
    sdkhost::Access::TakeTransitions(line, 15, taken);
    EXPECT_EQ(taken, (std::vector<U64>{5, 10}));
    sdkhost::Access::TakeTransitions(line, line.GetCurrentSampleNumber(), taken);
    EXPECT_EQ(taken, (std::vector<U64>{5, 10, 15}));
    EXPECT_EQ(line.GetTransitions(), (std::vector<U64>{20}));
    // The edge on the sample the line stands at is still its own to cancel.
    line.Transition();
    EXPECT_TRUE(line.GetTransitions().empty());
    EXPECT_EQ(line.GetCurrentBitState(), BIT_HIGH);
    // It has moved all the same: a new start no longer sets where it is.
    line.SetInitialBitState(BIT_LOW);
    EXPECT_EQ(line.GetCurrentBitState(), BIT_HIGH);
}

TEST(SimulationGroup, HoldsAFixedNumberOfLinesThatNeverMove) {
    SimulationChannelDescriptorGroup group;
    SimulationChannelDescriptor* first = group.Add(Channel(0, 0), 1000, BIT_HIGH);
    EXPECT_EQ(first, group.GetArray());
    EXPECT_EQ(first->GetCurrentBitState(), BIT_HIGH);
    EXPECT_EQ(first->GetSampleRate(), 1000u);
    // Starts at 1 because the first line is already in the group.
    for (U32 i = 1; i < SimulationChannelDescriptorGroup::kCapacity; ++i)
        group.Add(Channel(0, i), 1000, BIT_LOW);
    // Callers keep the pointers Add returns, so filling the group must not move its storage.
    EXPECT_EQ(group.GetArray(), first);
    EXPECT_EQ(group.GetCount(), SimulationChannelDescriptorGroup::kCapacity);
    EXPECT_THROW(group.Add(Channel(0, 99), 1000, BIT_LOW), AnalyzerAssertError);
    group.AdvanceAll(7);
    // Index 63 relies on a capacity of at least 64.
    EXPECT_EQ(group.GetArray()[63].GetCurrentSampleNumber(), 7u);
}

} // namespace
