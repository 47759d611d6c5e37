// The simulated bus as a receiver sees it: which lines, their levels, where
// every edge falls, and which settings a running generator still follows.
#include <gtest/gtest.h>

#include "SimulationFixture.h"

namespace simtest {
namespace {

// At kRate one half period H is 5 samples: a bit is 5, the gap after enable
// and after each word 10, the idle before and between transactions 50.
constexpr U64 kLeadIn = 50;
constexpr U64 kGap = 10;
constexpr U64 kBit = 5;
constexpr U64 kIdle = 50;

U64 WordLength(U64 bits) { return bits * kBit + kGap; }
U64 TransactionLength(U64 bits) { return kGap + 4 * WordLength(bits) + kIdle; }
// First sample of word j (0..3) of transaction k at the given width.
U64 WordStart(U64 k, U64 j, U64 bits = 8) {
    return kLeadIn + k * TransactionLength(bits) + kGap + j * WordLength(bits);
}

// The first request past the lead-in makes exactly one transaction.
constexpr U64 kOneTransaction = kLeadIn + 1;

struct Expected {
    U64 mosi;
    U64 miso;
    bool selected;
};

void ExpectWords(const std::vector<ReadWord>& words, const std::vector<Expected>& expected) {
    ASSERT_EQ(words.size(), expected.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].mosi, expected[i].mosi) << "word " << i;
        EXPECT_EQ(words[i].miso, expected[i].miso) << "word " << i;
        EXPECT_EQ(words[i].selected, expected[i].selected) << "word " << i;
    }
}

const std::vector<Expected> kFirstTransaction = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 4, false}};

using Generator = SimulationTest;

TEST_F(Generator, FirstTransactionWithTheDefaults) {
    const Lines lines = Request(kOneTransaction);

    const std::vector<Channel> order = {sdkhost::CaptureChannel(kMiso), sdkhost::CaptureChannel(kMosi),
                                        sdkhost::CaptureChannel(kClock), sdkhost::CaptureChannel(kEnable)};
    EXPECT_EQ(lines.Channels(), order);
    for (U32 i = 0; i < lines.count; ++i)
        EXPECT_EQ(lines.array[i].GetSampleRate(), kRate);
    EXPECT_EQ(lines.On(kMosi)->GetInitialBitState(), BIT_LOW);
    EXPECT_EQ(lines.On(kMiso)->GetInitialBitState(), BIT_LOW);
    EXPECT_EQ(lines.On(kClock)->GetInitialBitState(), BIT_LOW);
    EXPECT_EQ(lines.On(kEnable)->GetInitialBitState(), BIT_HIGH);

    // Enable goes low after the lead-in and high again after the third word.
    EXPECT_EQ(lines.TransitionsOn(kEnable), (std::vector<U64>{kLeadIn, WordStart(0, 3)}));
    ExpectWords(ReadWords(lines), kFirstTransaction);

    // Then the idle gap, with nothing on any line.
    const U64 end = WordStart(0, 3) + WordLength(8) + kIdle;
    for (U32 i = 0; i < lines.count; ++i) {
        EXPECT_EQ(lines.array[i].GetCurrentSampleNumber(), end);
        if (!lines.array[i].GetTransitions().empty()) {
            EXPECT_LE(lines.array[i].GetTransitions().back(), WordStart(0, 3) + 8 * kBit);
        }
    }
}

// Clock polarity, clock phase and enable polarity in all combinations: the
// clock starts and ends every word at its idle level, every whole-H edge
// falls on its exact sample, the half-H edges within a sample of the middle,
// and the data change only where the phase allows it.
struct ModeCase {
    const char* name;
    BitState cpol;
    AnalyzerEnums::Edge cpha;
    BitState enableActive;
};

std::string ModeName(const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; }

class GeneratorModes : public SimulationTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GeneratorModes, EdgesOfTheFirstTransaction) {
    const ModeCase& mode = GetParam();
    Settings().mClockIdleState = mode.cpol;
    Settings().mSampleEdge = mode.cpha;
    Settings().mEnableActiveLevel = mode.enableActive;
    const Lines lines = Request(kOneTransaction);

    const SimulationChannelDescriptor& clock = *lines.On(kClock);
    EXPECT_EQ(clock.GetInitialBitState(), mode.cpol);
    EXPECT_EQ(lines.On(kEnable)->GetInitialBitState(), Invert(mode.enableActive));
    const std::vector<U64>& edges = clock.GetTransitions();
    ASSERT_EQ(edges.size(), 4u * 16u);
    const bool leading = mode.cpha == AnalyzerEnums::LeadingEdge;
    for (U64 j = 0; j < 4; ++j) {
        for (U64 b = 0; b < 8; ++b) {
            const U64 bitStart = WordStart(0, j) + b * kBit;
            const U64 first = edges[j * 16 + 2 * b];
            const U64 second = edges[j * 16 + 2 * b + 1];
            EXPECT_EQ(LevelAt(clock, first), Invert(mode.cpol)) << "word " << j << " bit " << b;
            EXPECT_EQ(LevelAt(clock, second), mode.cpol) << "word " << j << " bit " << b;
            // Phase 1 opens the bit with the leading edge; phase 0 lets the
            // data settle half a bit first and closes it with the trailing one.
            const U64 exact = leading ? second : first;
            const U64 middle = leading ? first : second;
            EXPECT_EQ(exact, leading ? bitStart + kBit : bitStart) << "word " << j << " bit " << b;
            EXPECT_GE(middle, bitStart + 2) << "word " << j << " bit " << b;
            EXPECT_LE(middle, bitStart + 3) << "word " << j << " bit " << b;
        }
    }
    // Data change at a bit's start (the previous bit's trailing edge, or the
    // leading edge), or at the word's end where they drop low ...
    for (U32 data : {kMosi, kMiso}) {
        for (U64 t : lines.TransitionsOn(data)) {
            bool allowed = false;
            for (U64 j = 0; j < 4; ++j) {
                const U64 start = WordStart(0, j);
                allowed = allowed || (t >= start && t <= start + 8 * kBit && (t - start) % kBit == 0);
            }
            EXPECT_TRUE(allowed) << "data line " << data << " changes at " << t;
        }
        // and rest low between words
        for (U64 j = 0; j < 4; ++j)
            EXPECT_EQ(LevelAt(*lines.On(data), WordStart(0, j) + 8 * kBit), BIT_LOW) << "line " << data;
    }
    ExpectWords(ReadWords(lines), kFirstTransaction);
}

INSTANTIATE_TEST_SUITE_P(
    , GeneratorModes,
    ::testing::Values(ModeCase{"Mode0", BIT_LOW, AnalyzerEnums::LeadingEdge, BIT_LOW},
                      ModeCase{"Mode1", BIT_LOW, AnalyzerEnums::TrailingEdge, BIT_LOW},
                      ModeCase{"Mode2IdleHigh", BIT_HIGH, AnalyzerEnums::LeadingEdge, BIT_LOW},
                      ModeCase{"Mode3IdleHigh", BIT_HIGH, AnalyzerEnums::TrailingEdge, BIT_HIGH},
                      ModeCase{"EnableActiveHigh", BIT_LOW, AnalyzerEnums::TrailingEdge, BIT_HIGH}),
    ModeName);

TEST_F(Generator, OnlyZeroMeansEnableActiveLow) {
    struct Case {
        S32 stored;
        BitState idle;
    };
    for (const Case c : {Case{0, BIT_HIGH}, Case{1, BIT_LOW}, Case{7, BIT_LOW}, Case{-1, BIT_LOW}}) {
        Vornak analyzer;
        sdkhost::AnalyzerHost host(analyzer);
        auto& settings = *dynamic_cast<VornakSettings*>(host.GetSettings());
        settings.mMisoChannel = sdkhost::CaptureChannel(kMiso);
        settings.mClockChannel = sdkhost::CaptureChannel(kClock);
        settings.mEnableChannel = sdkhost::CaptureChannel(kEnable);
        settings.mEnableActiveLevel = static_cast<BitState>(c.stored);
        host.SetSimulationSampleRate(kRate);
        SimulationChannelDescriptor* array = nullptr;
        const U32 count = host.GenerateSimulationData(0, kRate, &array);
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(array[2].GetInitialBitState(), c.idle) << "stored level " << c.stored;
    }
}

TEST_F(Generator, MosiUnassignedLeavesTheCountAsItIs) {
    Settings().mMosiChannel = UNDEFINED_CHANNEL;
    const Lines lines = Request(WordStart(2, 0));
    EXPECT_EQ(lines.Channels(),
              (std::vector<Channel>{sdkhost::CaptureChannel(kMiso), sdkhost::CaptureChannel(kClock),
                                    sdkhost::CaptureChannel(kEnable)}));
    const std::vector<ReadWord> words = ReadWords(lines);
    ASSERT_EQ(words.size(), 12u);
    for (U64 i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].miso, i + 1);
        EXPECT_EQ(words[i].firstEdge, WordStart(i / 4, i % 4)) << "word " << i;
    }
}

TEST_F(Generator, WithoutEnableTheWordsFollowOnlyTheirGaps) {
    Settings().mEnableChannel = UNDEFINED_CHANNEL;
    const Lines lines = Request(kOneTransaction + TransactionLength(8));
    EXPECT_EQ(lines.Channels(),
              (std::vector<Channel>{sdkhost::CaptureChannel(kMiso), sdkhost::CaptureChannel(kMosi),
                                    sdkhost::CaptureChannel(kClock)}));
    const std::vector<ReadWord> words = ReadWords(lines);
    ASSERT_EQ(words.size(), 8u);
    for (U64 i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].mosi, i);
        EXPECT_EQ(words[i].miso, i + 1);
        EXPECT_EQ(words[i].firstEdge, WordStart(i / 4, i % 4)) << "word " << i;
    }
}

TEST_F(Generator, ATargetAlreadyReachedAddsNothing) {
    const Lines first = Request(kOneTransaction);
    std::vector<std::vector<U64>> before;
    for (U32 i = 0; i < first.count; ++i)
        before.push_back(first.array[i].GetTransitions());
    const U64 end = first.On(kClock)->GetCurrentSampleNumber();

    for (U64 target : {U64{0}, kOneTransaction, end - 1}) {
        const Lines again = Request(target);
        EXPECT_EQ(again.array, first.array);
        ASSERT_EQ(again.count, first.count);
        for (U32 i = 0; i < again.count; ++i) {
            EXPECT_EQ(again.array[i].GetTransitions(), before[i]) << "target " << target;
            EXPECT_EQ(again.array[i].GetCurrentSampleNumber(), end) << "target " << target;
        }
    }
}

TEST_F(Generator, WidthZeroClocksNothing) {
    Settings().mBitsPerWord = 0;
    const Lines lines = Request(kOneTransaction);
    EXPECT_TRUE(lines.TransitionsOn(kClock).empty());
    EXPECT_TRUE(lines.TransitionsOn(kMosi).empty());
    EXPECT_TRUE(lines.TransitionsOn(kMiso).empty());
    // Enable still frames the three words, each only its gap long.
    EXPECT_EQ(lines.TransitionsOn(kEnable), (std::vector<U64>{kLeadIn, WordStart(0, 3, 0)}));
    EXPECT_EQ(lines.On(kClock)->GetCurrentSampleNumber(), kLeadIn + TransactionLength(0));
}

// A stored width above what a word holds is clocked as 64 bits.
TEST_F(Generator, WideWordsCarryAllSixtyFourBits) {
    for (U32 stored : {64u, 65u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(stored);
        SimulatedBus fresh;
        fresh.Settings().mBitsPerWord = stored;
        const Lines lines = fresh.Request(kOneTransaction);
        EXPECT_EQ(lines.TransitionsOn(kClock).size(), 4u * 2u * 64u);
        EXPECT_EQ(lines.On(kClock)->GetCurrentSampleNumber(), kLeadIn + TransactionLength(64));
        fresh.Settings().mBitsPerWord = 64;
        ExpectWords(fresh.ReadWords(lines), kFirstTransaction);
    }
}

TEST_F(Generator, PhaseChangeTakesEffectAtTheNextTransaction) {
    Request(kOneTransaction);
    Settings().mSampleEdge = AnalyzerEnums::LeadingEdge;
    const Lines lines = Request(kOneTransaction + TransactionLength(8));
    const std::vector<U64>& clock = lines.TransitionsOn(kClock);
    ASSERT_EQ(clock.size(), 2u * 64u);
    // Phase 1 opens a word with a clock edge; phase 0 first sets the data.
    EXPECT_EQ(clock[0], WordStart(0, 0));
    EXPECT_GE(clock[64], WordStart(1, 0) + 2);
    EXPECT_LE(clock[64], WordStart(1, 0) + 3);
    EXPECT_EQ(clock[65], WordStart(1, 0) + kBit);
    const std::vector<ReadWord> words = ReadWords(lines);
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[4].mosi, 4u);
    EXPECT_EQ(words[7].miso, 8u);
}

TEST_F(Generator, WidthAndOrderChangesReachTheNextWord) {
    Request(kOneTransaction);
    Settings().mBitsPerWord = 16;
    Settings().mBitOrder = AnalyzerEnums::LsbFirst;
    const Lines lines = Request(kOneTransaction + TransactionLength(8));
    EXPECT_EQ(lines.TransitionsOn(kClock).size(), 4u * 16u + 4u * 32u);
    EXPECT_EQ(lines.TransitionsOn(kEnable)[2], kLeadIn + TransactionLength(8));
    // The second transaction read in its own mode: words 4 .. 7, LSB first.
    const std::vector<ReadWord> all = ReadWords(lines);
    std::vector<ReadWord> tail;
    for (const ReadWord& w : all)
        if (w.firstEdge >= kLeadIn + TransactionLength(8)) tail.push_back(w);
    ExpectWords(tail, {{4, 5, true}, {5, 6, true}, {6, 7, true}, {7, 8, false}});
}

TEST_F(Generator, ChannelsAndLevelsAreFixedAtTheFirstRequest) {
    const Lines first = Request(kOneTransaction);
    const std::vector<Channel> channels = first.Channels();
    Settings().mMosiChannel = UNDEFINED_CHANNEL;
    Settings().mClockChannel = sdkhost::CaptureChannel(5);
    Settings().mEnableChannel = sdkhost::CaptureChannel(7);
    Settings().mClockIdleState = BIT_HIGH;
    Settings().mEnableActiveLevel = BIT_HIGH;
    const Lines lines = Request(kOneTransaction + TransactionLength(8));

    EXPECT_EQ(lines.array, first.array);
    EXPECT_EQ(lines.Channels(), channels);
    // The second transaction repeats the first one's clock and enable.
    for (U32 line : {kClock, kEnable}) {
        const std::vector<U64>& t = lines.TransitionsOn(line);
        ASSERT_EQ(t.size() % 2, 0u);
        const std::size_t half = t.size() / 2;
        for (std::size_t i = 0; i < half; ++i)
            EXPECT_EQ(t[half + i], t[i] + TransactionLength(8)) << "line " << line << " edge " << i;
    }
    EXPECT_EQ(lines.On(kClock)->GetInitialBitState(), BIT_LOW);
}

TEST_F(Generator, KeepsTheRateOfTheFirstRequest) {
    mHost->SetSimulationSampleRate(kRate);
    mRateSet = true;
    Request(kOneTransaction);
    mHost->SetSimulationSampleRate(kRate / 10);
    const Lines lines = Request(kOneTransaction + TransactionLength(8));
    for (U32 i = 0; i < lines.count; ++i)
        EXPECT_EQ(lines.array[i].GetSampleRate(), kRate);
    EXPECT_EQ(lines.TransitionsOn(kEnable),
              (std::vector<U64>{kLeadIn, WordStart(0, 3), WordStart(1, 0) - kGap, WordStart(1, 3)}));
}

} // namespace
} // namespace simtest
