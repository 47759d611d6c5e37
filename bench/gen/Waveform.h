// The SPI lines drawn from the traffic: the changes of MOSI, MISO, CLK and
// CS in time order, one enable window at a time, in SPI mode 1 (clock idle
// low, data set on the rising edge and sampled on the falling one), 8-bit
// words, most significant bit first, chip select active low.
#pragma once

#include <vector>

#include "bench/gen/Traffic.h"

namespace gen {

// Line bits of a sample: MOSI, MISO, CLK, CS.
constexpr U8 kMosiBit = 0x01;
constexpr U8 kMisoBit = 0x02;
constexpr U8 kClockBit = 0x04;
constexpr U8 kSelectBit = 0x08;

struct LineChange {
    U64 sample; // the first sample at the new levels
    U8 levels;
};

// Timing in samples. Every change lies on a multiple of `grid`, so that a
// file format with a coarser time unit than the samples holds it exactly.
struct WaveShape {
    U64 halfPeriod = 6;
    U64 grid = 3;
    U64 selectLead = 3;  // chip select to the first clock edge
    U64 deselectLag = 6; // last clock edge to chip select released
    U64 wordGapMax = 12; // idle between two words of a window: 0 .. this
    U64 packetGapMin = 24;
    U64 packetGapMax = 480;
    bool enable = true; // false: CS is never driven (stays low)
};

class SpiWave {
  public:
    SpiWave(U64 seed, const WaveShape& shape, U64 words, U64 start);

    U8 InitialLevels() const { return mInitial; }
    // The next change; false once every word has been drawn.
    bool Next(LineChange& change);

    U64 Words() const { return mWords; }
    U64 Packets() const { return mPackets; }
    // Level changes of single lines handed out so far.
    U64 Transitions() const { return mTransitions; }

  private:
    void DrawPacket();
    void Set(U64 sample, U8 levels);
    U64 OnGrid(U64 low, U64 high);

    Trf7970aTraffic mTraffic;
    Random mJitter;
    WaveShape mShape;
    U64 mWordsLeft;
    U64 mNow;
    U8 mInitial;
    U8 mLevels;    // after the last change drawn
    U8 mHandedOut; // after the last change handed out
    std::vector<LineChange> mPending;
    std::size_t mNextPending = 0;
    SpiPacket mPacket;
    U64 mWords = 0;
    U64 mPackets = 0;
    U64 mTransitions = 0;
};

} // namespace gen
