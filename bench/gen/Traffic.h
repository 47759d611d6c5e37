// A reader driver talking to a TRF7970A over SPI, as an endless stream of
// enable windows made up on the fly: any length of session costs no memory,
// and the same seed always gives the same session.
#pragma once

#include <cstdint>
#include <vector>

namespace gen {

using U8 = std::uint8_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;

// splitmix64: tiny, fast and good enough to vary traffic.
class Random {
  public:
    explicit Random(U64 seed) : mState(seed) {}
    U64 Next() {
        U64 z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    U64 Between(U64 low, U64 high) { return low + Next() % (high - low + 1); }

  private:
    U64 mState;
};

// The words of one enable window; MISO holds what the chip shifts out.
struct SpiPacket {
    std::vector<U8> mosi;
    std::vector<U8> miso;
};

class Trf7970aTraffic {
  public:
    explicit Trf7970aTraffic(U64 seed) : mRandom(seed) {}

    // Replaces `packet` with the next window's words.
    void Next(SpiPacket& packet);

  private:
    Random mRandom;
    U64 mTotalWeight = 0;
};

} // namespace gen
