// From file times to sample numbers, for the formats that store times (VCD,
// CSV): the choice of the 32-bit sample rate, and the per-line level tracks
// kept in file time units until that choice is made at the end of the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SdkTypes.h>
#include <host/Capture.h>

namespace vornak {

__extension__ typedef unsigned __int128 U128;

constexpr U64 kFemtosecondsPerSecond = 1000000000000000ULL;
constexpr U32 kMaxSampleRate = 0xFFFFFFFFu;

// sample = time * numerator / denominator, rounded to nearest unless exact.
struct SampleScale {
    U32 rate = 0;
    U64 numerator = 1;
    U64 denominator = 1;
    bool exact = true;
    // Why the times are rounded, for a warning ("" when exact).
    std::string roundingNote;

    U64 SampleOf(U64 time) const; // saturates at ~0
};

// unitFs: femtoseconds per file time unit. gcdOfTimes: gcd of every time in the
// file (0 when all are 0). forcedRate: the rate the user gave, 0 for none.
// One sample per unit where that rate is whole and fits; else the coarsest
// unit in which every time is exact; else 1 GHz with rounding.
SampleScale ChooseSampleScale(U64 unitFs, U64 gcdOfTimes, U32 forcedRate);

U64 Gcd(U64 a, U64 b);

// The levels of one line in time order, stored as the times of its changes.
class LevelTrack {
  public:
    // The first level given becomes the initial one.
    void Set(U64 time, BitState level) {
        if (!mKnown) {
            mKnown = true;
            mInitial = mLevel = level;
            return;
        }
        if (level == mLevel) return;
        mLevel = level;
        if (time == 0) {
            mInitial = level;
        } else if (!mTimes.empty() && mTimes.back() == time) {
            mTimes.pop_back(); // back where it was before this instant
        } else {
            mTimes.push_back(time);
        }
    }
    bool Known() const { return mKnown; }
    U64 Changes() const { return mTimes.size(); }
    // The time of the last change, 0 for none.
    U64 LastChange() const { return mTimes.empty() ? 0 : mTimes.back(); }
    BitState Initial() const { return mInitial; }
    // The changes so far, handed over whole; those to come start a new list.
    sdkhost::TransitionList TakeTimes() { return std::move(mTimes); }

    // Moves the track into a capture line, the times turned into samples;
    // changes that rounding puts on one sample cancel. Counts rounded changes
    // and vanished pulses into the two counters.
    void MoveInto(sdkhost::CaptureLine& line, const SampleScale& scale, U64& rounded, U64& vanished);

  private:
    sdkhost::TransitionList mTimes;
    BitState mLevel = BIT_LOW;
    BitState mInitial = BIT_LOW;
    bool mKnown = false;
};

// The gcd of a stream of times, cheap for times that are already multiples.
class GcdAccumulator {
  public:
    void Add(U64 time) {
        if (mGcd == 0)
            mGcd = time;
        else if (mGcd != 1 && time % mGcd != 0)
            mGcd = Gcd(mGcd, time);
    }
    U64 Value() const { return mGcd; }

  private:
    U64 mGcd = 0;
};

// Whether one sample per file time unit is a whole rate that fits.
bool UnitRateFits(U64 unitFs);

// Fills rate, sampleCount, lines' initial levels and transitions from tracks
// (one per line, same order) and adds the rounding warning when needed.
// `lastTime` is the last sample's time, or with `lastTimeEnds` the end of
// the capture (a VCD's closing timestamp, which carries no values): the
// capture then ends before it, unless a change falls on it.
void FinishTimedCapture(sdkhost::Capture& capture, std::vector<LevelTrack>& tracks, const SampleScale& scale,
                        U64 lastTime, bool lastTimeEnds = false);

// "1 GHz", "16 MHz", "250 kHz", "44100 Hz".
std::string RateText(U32 rate);

// Reads "16 MHz", "1 GHz", "24000000", "250 kHz", "1.5 MHz" (blanks optional,
// units in any case). Empty `problem` on success.
U32 ParseRateText(std::string_view text, std::string& problem);

} // namespace vornak
