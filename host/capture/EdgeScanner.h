// Finds the changes in packed samples (raw binary, sigrok chunks): bit i of a
// little-endian sample of 1 to 8 bytes is channel i. Runs of equal samples are
// skipped a machine word at a time.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <SdkTypes.h>
#include <host/TransitionList.h>

namespace vornak {

class EdgeScanner {
  public:
    static constexpr unsigned kMaxUnitSize = 8;
    static constexpr U32 kUnused = ~U32{0};

    // lineOfBit[b]: the output line that bit b feeds, kUnused for none.
    // outputs: one transition list per line, appended to.
    EdgeScanner(unsigned unitSize, const std::array<U32, 64>& lineOfBit,
                std::vector<sdkhost::TransitionList>& outputs);

    // Scans `count` whole samples that start at sample number `first`. The
    // first sample ever scanned sets the levels without a transition.
    void Scan(const U8* data, std::size_t count, U64 first);

    bool Started() const { return mStarted; }
    U64 FirstValue() const { return mFirstValue; }
    U64 LastValue() const { return mLast; }
    U64 Mask() const { return mMask; }

    // Records the changes of the used bits from `from` to `to` at `sample`.
    void Emit(U64 sample, U64 from, U64 to);

  private:
    template <unsigned Unit> void ScanWords(const U8* data, std::size_t count, U64 first);
    void ScanByLines(const U8* data, std::size_t count, U64 first);
    void ScanBytes(const U8* data, std::size_t count, U64 first);

    unsigned mUnitSize;
    std::array<U32, 64> mLineOfBit;
    std::vector<sdkhost::TransitionList>& mOutputs;
    U64 mMask = 0;
    U64 mLast = 0;
    U64 mFirstValue = 0;
    bool mStarted = false;
    std::vector<U64> mStage;
};

} // namespace vornak
