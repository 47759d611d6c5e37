// Edge-exact SPI waveforms for the framing tests: every clock and enable
// edge lands on a sample the test chooses, so that an enable crossing can be
// placed before, between or after any clock edge of a word.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <host/Capture.h>

namespace framingtest {

// Line indices in the capture, and so the SDK channels they become.
enum Line : U32 { kMosi = 0, kMiso = 1, kClock = 2, kEnable = 3 };

struct BusMode {
    BitState cpol = BIT_LOW;
    BitState enableActive = BIT_LOW;
    bool lsbFirst = false;
    // The capture starts inside an enable period, or with the clock away
    // from its idle level.
    bool startSelected = false;
    bool clockStartsAway = false;
};

// Time moves forward only. A bit occupies kBitSamples: data changes at its
// start, the leading clock edge comes kEdgeOffset later and the trailing edge
// half a bit after that, so the data is valid at both edges and the same
// waveform serves CPHA 0 and CPHA 1.
class BusScript {
  public:
    static constexpr U64 kBitSamples = 20;
    static constexpr U64 kEdgeOffset = 5;
    static constexpr U64 kHalfBit = kBitSamples / 2;

    explicit BusScript(BusMode mode, U64 start = 100);

    U64 Now() const { return mNow; }
    BusScript& Wait(U64 samples);
    BusScript& Select();
    BusScript& Deselect();
    // One toggle of the clock at the current sample.
    BusScript& ClockEdge();
    // The first `edges` clock edges of a word (all 2*bits by default); a
    // word cut short leaves the clock away from its idle level when `edges`
    // is odd. Returns the samples of the leading edges, bit by bit.
    std::vector<U64> Word(U64 mosi, U64 miso, unsigned bits, unsigned edges = ~0u);
    // Wait a little, select, send the words, wait, deselect.
    BusScript& Packet(const std::vector<U64>& mosi, unsigned bits);

    std::shared_ptr<sdkhost::Capture> Build(U64 tail = 100) const;

  private:
    void Drive(Line line, BitState level);
    BitState Level(Line line) const { return mLevel[line]; }
    BitState BitOf(U64 word, unsigned bits, unsigned index) const;

    BusMode mMode;
    U64 mNow;
    BitState mInitial[4];
    BitState mLevel[4];
    std::vector<U64> mTransitions[4];
};

} // namespace framingtest
