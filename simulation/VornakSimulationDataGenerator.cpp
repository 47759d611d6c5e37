#include "simulation/VornakSimulationDataGenerator.h"

#include "settings/VornakSettings.h"

namespace {

// Timing of the simulated bus, in half periods of the bit clock.
constexpr double kIdleHalfPeriods = 10.0;     // lead-in and gap between transactions
constexpr double kWordGapHalfPeriods = 2.0;   // after enable goes active, and after each word
constexpr double kHalfBitHalfPeriods = 0.5;   // data settle, then each clock edge
constexpr U32 kSamplesPerBitClockPeriod = 10; // bit clock = sample rate / 10
constexpr int kWordsInEnableWindow = 3;       // the fourth word is clocked after enable leaves

// A word holds no more bits than the extractor can serialise. A wider width,
// which only a stored settings string can give, is clocked as a 64-bit word,
// so an absurd width never turns into billions of edges.
constexpr U32 kMaxBitsPerWord = VornakSettings::kMaxBitsPerWord;

} // namespace

VornakSimulationDataGenerator::VornakSimulationDataGenerator() = default;
VornakSimulationDataGenerator::~VornakSimulationDataGenerator() = default;

void VornakSimulationDataGenerator::Initialize(U32 simulation_sample_rate, VornakSettings* settings) {
    mSettings = settings;
    mSampleRate = simulation_sample_rate;
    // A bit clock of whole hertz, as the simulation has always drawn it: a
    // fractional one would move the edges at a rate that is no multiple of 10.
    const U32 bitClockHz = mSampleRate / kSamplesPerBitClockPeriod;
    mBitClock.Init(static_cast<double>(bitClockHz), mSampleRate);

    mMisoLine = nullptr;
    mMosiLine = nullptr;
    mEnableLine = nullptr;
    if (mSettings->mMisoChannel != UNDEFINED_CHANNEL)
        mMisoLine = mLines.Add(mSettings->mMisoChannel, mSampleRate, BIT_LOW);
    if (mSettings->mMosiChannel != UNDEFINED_CHANNEL)
        mMosiLine = mLines.Add(mSettings->mMosiChannel, mSampleRate, BIT_LOW);
    mClockLine = mLines.Add(mSettings->mClockChannel, mSampleRate, mSettings->mClockIdleState);
    if (mSettings->mEnableChannel != UNDEFINED_CHANNEL) {
        // Only 0 means active low; every other stored value counts as active
        // high, so the line idles low.
        const BitState inactive = mSettings->mEnableActiveLevel == BIT_LOW ? BIT_HIGH : BIT_LOW;
        mEnableLine = mLines.Add(mSettings->mEnableChannel, mSampleRate, inactive);
    }

    Advance(kIdleHalfPeriods);
    mNextValue = 0;
}

U32 VornakSimulationDataGenerator::GenerateSimulationData(U64 newest_sample_requested, U32 sample_rate,
                                                          SimulationChannelDescriptor** simulation_channels) {
    const U64 target =
        AnalyzerHelpers::AdjustSimulationTargetSample(newest_sample_requested, sample_rate, mSampleRate);
    // Tested between transactions only: a transaction is never cut, so the
    // lines usually end a little past the target.
    while (mClockLine->GetCurrentSampleNumber() < target) {
        const U64 before = mClockLine->GetCurrentSampleNumber();
        EmitTransaction();
        // Below 10 Hz the bit clock has no period at all and the lines would
        // never reach the target.
        if (mClockLine->GetCurrentSampleNumber() == before) break;
    }
    *simulation_channels = mLines.GetArray();
    return mLines.GetCount();
}

void VornakSimulationDataGenerator::EmitTransaction() {
    if (mEnableLine != nullptr) mEnableLine->Transition();
    Advance(kWordGapHalfPeriods);

    // The phase is read per transaction, so a change takes effect at the next
    // transaction boundary and never inside one.
    const bool leading = mSettings->mSampleEdge == AnalyzerEnums::LeadingEdge;
    auto emit = [this, leading]() {
        if (leading)
            EmitWordCpha0(mNextValue, mNextValue + 1);
        else
            EmitWordCpha1(mNextValue, mNextValue + 1);
        ++mNextValue;
    };
    for (int word = 0; word < kWordsInEnableWindow; ++word)
        emit();
    if (mEnableLine != nullptr) mEnableLine->Transition();
    emit();
    Advance(kIdleHalfPeriods);
}

void VornakSimulationDataGenerator::EmitWordCpha0(U64 mosi_value, U64 miso_value) {
    const U32 bits = BitsToClock();
    BitExtractor mosi(mosi_value, mSettings->mBitOrder, bits);
    BitExtractor miso(miso_value, mSettings->mBitOrder, bits);
    for (U32 i = 0; i < bits; ++i) {
        SetDataLines(mosi.GetNextBit(), miso.GetNextBit());
        Advance(kHalfBitHalfPeriods);
        mClockLine->Transition();
        Advance(kHalfBitHalfPeriods);
        mClockLine->Transition();
    }
    EndWord();
}

void VornakSimulationDataGenerator::EmitWordCpha1(U64 mosi_value, U64 miso_value) {
    const U32 bits = BitsToClock();
    BitExtractor mosi(mosi_value, mSettings->mBitOrder, bits);
    BitExtractor miso(miso_value, mSettings->mBitOrder, bits);
    for (U32 i = 0; i < bits; ++i) {
        mClockLine->Transition();
        SetDataLines(mosi.GetNextBit(), miso.GetNextBit());
        Advance(kHalfBitHalfPeriods);
        mClockLine->Transition();
        Advance(kHalfBitHalfPeriods);
    }
    EndWord();
}

U32 VornakSimulationDataGenerator::BitsToClock() const {
    return mSettings->mBitsPerWord < kMaxBitsPerWord ? mSettings->mBitsPerWord : kMaxBitsPerWord;
}

// Both extractors are always drawn, so MISO keeps its place in the count
// whether or not MOSI is simulated.
void VornakSimulationDataGenerator::SetDataLines(BitState mosi, BitState miso) {
    if (mMosiLine != nullptr) mMosiLine->TransitionIfNeeded(mosi);
    if (mMisoLine != nullptr) mMisoLine->TransitionIfNeeded(miso);
}

void VornakSimulationDataGenerator::EndWord() {
    SetDataLines(BIT_LOW, BIT_LOW);
    Advance(kWordGapHalfPeriods);
}

void VornakSimulationDataGenerator::Advance(double half_periods) {
    mLines.AdvanceAll(mBitClock.AdvanceByHalfPeriod(half_periods));
}
