/*
 * Turns generated packets into a time-ordered stream of line changes, drawn only as they are asked
 * for. Next hands out pending changes and, when they run out, has DrawPacket lay the following
 * window on the time axis. The clock position and line levels carry over from window to window, so
 * memory is bounded by one window.
 */
#include "bench/gen/Waveform.h"

namespace gen {

namespace {
constexpr U32 kBitsPerWord = 8;
}

SpiWave::SpiWave(U64 seed, const WaveShape& shape, U64 words, U64 start)
    : mTraffic(seed), mJitter(seed ^ 0x5DEECE66Dull), mShape(shape), mWordsLeft(words),
      mNow(start / shape.grid * shape.grid), mInitial(shape.enable ? kSelectBit : 0), mLevels(mInitial),
      mHandedOut(mInitial) {}

// Rounds low up and high down to grid multiples: 24 to 480 on a grid of 3 draws 8 to 160, times 3.
U64 SpiWave::OnGrid(U64 low, U64 high) {
    const U64 g = mShape.grid;
    return g * mJitter.Between((low + g - 1) / g, high / g);
}

// Changes at the same sample merge into one entry, which keeps sample numbers strictly rising.
void SpiWave::Set(U64 sample, U8 levels) {
    if (!mPending.empty() && mPending.back().sample == sample)
        mPending.back().levels = levels;
    else
        mPending.push_back(LineChange{sample, levels});
    mLevels = levels;
}

void SpiWave::DrawPacket() {
    mPending.clear();
    mNextPending = 0;
    mTraffic.Next(mPacket);
    std::size_t count = mPacket.mosi.size();
    if (count > mWordsLeft) count = static_cast<std::size_t>(mWordsLeft);
    U64 t = mNow;
    if (mShape.enable) {
        Set(t, static_cast<U8>(mLevels & ~kSelectBit));
        t += mShape.selectLead;
    }
    for (std::size_t w = 0; w < count; ++w) {
        if (w > 0) t += OnGrid(0, mShape.wordGapMax);
        for (U32 b = kBitsPerWord; b-- > 0;) {
            U8 rising = static_cast<U8>((mLevels & ~(kMosiBit | kMisoBit)) | kClockBit);
            if ((mPacket.mosi[w] >> b) & 1) rising |= kMosiBit;
            if ((mPacket.miso[w] >> b) & 1) rising |= kMisoBit;
            Set(t, rising);
            t += mShape.halfPeriod;
            Set(t, static_cast<U8>(mLevels & ~kClockBit));
            t += mShape.halfPeriod;
        }
    }
    // Here t is already half a period past the last falling edge, so that is taken off the lag.
    t += mShape.deselectLag - mShape.halfPeriod;
    if (mShape.enable) Set(t, static_cast<U8>(mLevels | kSelectBit));
    mNow = t + OnGrid(mShape.packetGapMin, mShape.packetGapMax);
    mWordsLeft -= count;
    mWords += count;
    ++mPackets;
}

bool SpiWave::Next(LineChange& change) {
    while (mNextPending == mPending.size()) {
        if (mWordsLeft == 0) return false;
        DrawPacket();
    }
    change = mPending[mNextPending++];
    // Counts lines, not entries: MOSI and CLK changing together add 2.
    mTransitions += static_cast<U64>(__builtin_popcount(static_cast<unsigned>(change.levels ^ mHandedOut)));
    mHandedOut = change.levels;
    return true;
}

} // namespace gen
