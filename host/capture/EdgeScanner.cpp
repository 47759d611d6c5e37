#include "host/capture/EdgeScanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr std::size_t kBlock = 64; // one-byte samples looked at line by line
constexpr U32 kStage = 1024;       // changes per line held before they go to its list

// Without a popcount instruction in the baseline, the compiler's builtin is a
// library call; this is a handful of instructions inline.
U32 CountBits(U64 x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<U32>((x * 0x0101010101010101ULL) >> 56);
}

// 64 one-byte samples, from which the levels of one bit are gathered.
class SampleBlock {
  public:
    explicit SampleBlock(const U8* block) {
#if defined(__SSE2__)
        for (unsigned k = 0; k < 4; ++k)
            mV[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
#else
        std::memcpy(mW, block, sizeof mW);
#endif
    }

    // Whether any sample differs from `value` in the bits of `mask`.
    bool Differs(U8 value, U8 mask) const {
#if defined(__SSE2__)
        const __m128i v = _mm_set1_epi8(static_cast<char>(value));
        const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_xor_si128(mV[0], v), _mm_xor_si128(mV[1], v)),
                                         _mm_or_si128(_mm_xor_si128(mV[2], v), _mm_xor_si128(mV[3], v)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(any, m), _mm_setzero_si128())) != 0xFFFF;
#else
        U64 any = 0;
        for (U64 w : mW)
            any |= w ^ (value * Spread(1));
        return (any & (mask * Spread(1))) != 0;
#endif
    }

    // Bit k of the result: bit `bit` of sample k.
    U64 LevelsOf(unsigned bit) const {
#if defined(__SSE2__)
        // Shifting moves the bit to the top of its byte, where movemask takes it.
        const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(7 - bit));
        const U64 m0 = static_cast<U32>(_mm_movemask_epi8(_mm_sll_epi16(mV[0], shift)));
        const U64 m1 = static_cast<U32>(_mm_movemask_epi8(_mm_sll_epi16(mV[1], shift)));
        const U64 m2 = static_cast<U32>(_mm_movemask_epi8(_mm_sll_epi16(mV[2], shift)));
        const U64 m3 = static_cast<U32>(_mm_movemask_epi8(_mm_sll_epi16(mV[3], shift)));
        return m0 | m1 << 16 | m2 << 32 | m3 << 48;
#else
        U64 levels = 0;
        for (unsigned k = 0; k < 8; ++k)
            // Gathers the low bit of each byte into the top byte, sample 0 lowest.
            levels |= ((((mW[k] >> bit) & 0x0101010101010101ULL) * 0x0102040810204080ULL) >> 56) << (8 * k);
        return levels;
#endif
    }

  private:
#if defined(__SSE2__)
    __m128i mV[4];
#else
    U64 mW[8];
#endif
};

} // namespace

EdgeScanner::EdgeScanner(unsigned unitSize, const std::array<U32, 64>& lineOfBit,
                         std::vector<sdkhost::TransitionList>& outputs)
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
        return ScanByLines(data, count, first);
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

// Busy lines change every few samples: per block of samples, each used line
// gets a mask of its changes, so the cost follows the changes of that line
// rather than the changes of the whole sample.
void EdgeScanner::ScanByLines(const U8* data, std::size_t count, U64 first) {
    // Changes gather in a small stage per line, which goes to the line's list
    // in one piece: no capacity check per change.
    mStage.resize(mOutputs.size() * kStage);
    std::array<U32, 64> staged{};
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        const U8* bytes = data + i;
        const SampleBlock block(bytes);
        if (!block.Differs(static_cast<U8>(mLast), static_cast<U8>(mMask))) continue;
        for (U64 bits = mMask; bits != 0; bits &= bits - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(bits));
            const U64 levels = block.LevelsOf(bit);
            U64 changes = levels ^ ((levels << 1) | ((mLast >> bit) & 1));
            if (changes == 0) continue;
            const U32 line = mLineOfBit[bit];
            U64* stage = mStage.data() + std::size_t{line} * kStage;
            U32 n = staged[bit];
            if (n > kStage - kBlock - 4) {
                mOutputs[line].Append(stage, stage + n);
                n = 0;
            }
            // Four at a time, past the end when fewer remain: the stage has
            // room, and only the first `found` count.
            const U32 found = CountBits(changes);
            const U64 base = first + i;
            U64* out = stage + n;
            do {
                out[0] = base + static_cast<unsigned>(__builtin_ctzll(changes | (U64{1} << 63)));
                changes &= changes - 1;
                out[1] = base + static_cast<unsigned>(__builtin_ctzll(changes | (U64{1} << 63)));
                changes &= changes - 1;
                out[2] = base + static_cast<unsigned>(__builtin_ctzll(changes | (U64{1} << 63)));
                changes &= changes - 1;
                out[3] = base + static_cast<unsigned>(__builtin_ctzll(changes | (U64{1} << 63)));
                changes &= changes - 1;
                out += 4;
            } while (changes != 0);
            staged[bit] = n + found;
        }
        mLast = bytes[kBlock - 1] & mMask;
    }
    for (unsigned bit = 0; bit < 64; ++bit) {
        if (staged[bit] == 0) continue;
        const U32 line = mLineOfBit[bit];
        const U64* stage = mStage.data() + std::size_t{line} * kStage;
        mOutputs[line].Append(stage, stage + staged[bit]);
    }
    ScanBytes(data + i, count - i, first + i);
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
