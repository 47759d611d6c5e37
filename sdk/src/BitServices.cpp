// Bit packing and unpacking, and clock timing for simulations.
#include <cmath>
#include <limits>

#include "AnalyzerHelpers.h"

namespace {
// A U64 has 64 bits, and shifting by 64 or more is undefined.
U32 ClampBits(U32 num_bits) { return num_bits > 64 ? 64 : num_bits; }
} // namespace

DataBuilder::DataBuilder() = default;

void DataBuilder::Reset(U64* data, AnalyzerEnums::ShiftOrder shift_order, U32 num_bits) {
    mData = data;
    mShiftOrder = shift_order;
    mNumBits = ClampBits(num_bits);
    mIndex = 0;
    if (mData != nullptr) *mData = 0;
}

BitExtractor::BitExtractor(U64 data, AnalyzerEnums::ShiftOrder shift_order, U32 num_bits)
    : mData(data), mShiftOrder(shift_order), mNumBits(ClampBits(num_bits)) {}

BitState BitExtractor::GetNextBit() {
    // Reading past the last bit gives low and leaves the index where it is.
    if (mIndex >= mNumBits) return BIT_LOW;
    // For the value 8 in 4 bits, most significant first reads position 3 and starts high; least
    // significant first reads position 0 and starts low.
    const U32 position = mShiftOrder == AnalyzerEnums::LsbFirst ? mIndex : mNumBits - 1 - mIndex;
    ++mIndex;
    return ((mData >> position) & 1) != 0 ? BIT_HIGH : BIT_LOW;
}

ClockGenerator::ClockGenerator() = default;

void ClockGenerator::Init(double target_frequency, U32 sample_rate_hz) {
    mSampleRate = sample_rate_hz;
    // At 10 MHz sampling, a 3 MHz clock has a half period of 1.667 samples; three advances give 1,
    // 2 and 2, which add up to the exact 5.
    mHalfPeriodSamples = target_frequency > 0.0 ? mSampleRate / (2.0 * target_frequency) : 0.0;
    mCarry = 0.0;
}

namespace {
// Whole samples of `exact`, leaving the fraction in `carry`. A hair of
// tolerance keeps 0.1 + 0.2 from becoming 0.2999... and losing a sample.
U32 TakeWhole(double exact, double& carry) {
    // Written as a negation so that NaN also ends up here.
    if (!(exact > 0.0)) {
        carry = 0.0;
        return 0;
    }
    double whole = std::floor(exact + 1e-9);
    // What exceeds the U32 range stays in the carry and comes out with later calls.
    if (whole > std::numeric_limits<U32>::max()) whole = std::numeric_limits<U32>::max();
    carry = exact - whole;
    // The tolerance can round up past `exact`, which would leave a tiny negative carry.
    if (carry < 0.0) carry = 0.0;
    return static_cast<U32>(whole);
}
} // namespace

U32 ClockGenerator::AdvanceByHalfPeriod(double multiple) {
    return TakeWhole(mHalfPeriodSamples * multiple + mCarry, mCarry);
}

// Shares the carry with AdvanceByHalfPeriod, so mixing the two loses no fractions.
U32 ClockGenerator::AdvanceByTimeS(double time_s) { return TakeWhole(mSampleRate * time_s + mCarry, mCarry); }
