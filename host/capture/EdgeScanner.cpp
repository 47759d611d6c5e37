#include "host/capture/EdgeScanner.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "samples are read as little-endian words");

namespace vornak {

namespace {

constexpr U64 UnitMask(unsigned unit) { return unit >= 8 ? ~U64{0} : (U64{1} << (8 * unit)) - 1; }

// One sample repeated across a 64-bit word.
constexpr U64 Spread(unsigned unit) {
    U64 spread = 0;
    for (unsigned i = 0; i < 8; i += unit)
        spread |= U64{1} << (8 * i);
    return spread;
}

U64 LoadSample(const U8* p, unsigned unit) {
    U64 v = 0;
    std::memcpy(&v, p, unit);
    return v;
}

} // namespace

EdgeScanner::EdgeScanner(unsigned unitSize, const std::array<U32, 64>& lineOfBit,
                         std::vector<std::vector<U64>>& outputs)
    : mUnitSize(unitSize), mLineOfBit(lineOfBit), mOutputs(outputs) {
    for (unsigned b = 0; b < 64 && b < 8 * unitSize; ++b)
        if (mLineOfBit[b] != kUnused) mMask |= U64{1} << b;
}

void EdgeScanner::Emit(U64 sample, U64 from, U64 to) {
    U64 changed = (from ^ to) & mMask;
    while (changed != 0) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(changed));
        mOutputs[mLineOfBit[bit]].push_back(sample);
        changed &= changed - 1;
    }
}

void EdgeScanner::Scan(const U8* data, std::size_t count, U64 first) {
    if (count == 0) return;
    if (!mStarted) {
        mStarted = true;
        mFirstValue = mLast = LoadSample(data, mUnitSize) & mMask;
    }
    switch (mUnitSize) {
    case 1:
        return ScanWords<1>(data, count, first);
    case 2:
        return ScanWords<2>(data, count, first);
    case 4:
        return ScanWords<4>(data, count, first);
    case 8:
        return ScanWords<8>(data, count, first);
    default:
        return ScanBytes(data, count, first);
    }
}

template <unsigned Unit> void EdgeScanner::ScanWords(const U8* data, std::size_t count, U64 first) {
    constexpr unsigned kPerWord = 8 / Unit;
    constexpr unsigned kSampleBits = 8 * Unit;
    const U64 wordMask = mMask * Spread(Unit);
    U64 pattern = mLast * Spread(Unit);
    std::size_t i = 0;
    const std::size_t whole = count - count % kPerWord;
    while (i < whole) {
        // Four words at once over the long runs where nothing changes.
        if (i + 4 * kPerWord <= whole) {
            U64 w[4];
            std::memcpy(w, data + i * Unit, sizeof w);
            if ((((w[0] ^ pattern) | (w[1] ^ pattern) | (w[2] ^ pattern) | (w[3] ^ pattern)) & wordMask) ==
                0) {
                i += 4 * kPerWord;
                continue;
            }
        }
        U64 word;
        std::memcpy(&word, data + i * Unit, 8);
        U64 diff = (word ^ pattern) & wordMask;
        while (diff != 0) {
            const unsigned slot = static_cast<unsigned>(__builtin_ctzll(diff)) / kSampleBits;
            const U64 value = (word >> (slot * kSampleBits)) & UnitMask(Unit) & mMask;
            Emit(first + i + slot, mLast, value);
            mLast = value;
            pattern = value * Spread(Unit);
            diff = (word ^ pattern) & wordMask;
            // Slots up to this one are done.
            const unsigned doneBits = (slot + 1) * kSampleBits;
            diff = doneBits >= 64 ? 0 : diff & (~U64{0} << doneBits);
        }
        i += kPerWord;
    }
    for (; i < count; ++i) {
        const U64 value = LoadSample(data + i * Unit, Unit) & mMask;
        if (value != mLast) {
            Emit(first + i, mLast, value);
            mLast = value;
        }
    }
}

void EdgeScanner::ScanBytes(const U8* data, std::size_t count, U64 first) {
    for (std::size_t i = 0; i < count; ++i) {
        const U64 value = LoadSample(data + i * mUnitSize, mUnitSize) & mMask;
        if (value != mLast) {
            Emit(first + i, mLast, value);
            mLast = value;
        }
    }
}

} // namespace vornak
