// One captured line at every level of detail: buckets of 2^k samples, each
// knowing the level the line enters it at, the level it leaves it at and
// whether it toggles once or more inside (its minimum and maximum follow).
// Built once from the line's transitions; a view of any span then costs the
// pixels it has, never the samples or edges under them.
#pragma once

#include <string>
#include <vector>

#include <SdkTypes.h>

#include "host/session/view/SpooledEdges.h"

namespace vornak::view {

// What a lane shows over a range of samples on a row of pixels: its edges
// where they stand apart, else one code per pixel column.
struct LaneWindow {
    bool columns = false;
    int initial = 0;        // the level entering the range, for edges
    std::vector<U64> edges; // the transitions in the range
    // Per pixel: '0' low, '1' high, '2' one toggle, '3' more than one.
    std::string codes;
};

class LanePyramid {
  public:
    // The finest level has at most this many buckets, whatever the length.
    static constexpr U64 kMaxBuckets = U64{1} << 22;

    LanePyramid(const SpooledEdges& transitions, bool initialHigh, U64 sampleCount);

    // Samples [start, end) over `width` pixels.
    LaneWindow Window(double start, double end, U32 width) const;

    int FinestShift() const { return mShift; }

  private:
    // A bucket: bit 0 the level entering it, bit 1 the level leaving it,
    // bits 2-3 its toggles counted up to two.
    using Bucket = unsigned char;
    static Bucket Join(Bucket a, Bucket b);
    // A part of the edges: its first and last bucket, which it may share
    // with the parts beside it (`whole`: they differ, and those between
    // are written).
    struct Part {
        U64 firstBucket = 0, lastBucket = 0;
        Bucket first = 0, last = 0;
        bool whole = false;
    };
    Part Fill(std::vector<Bucket>& finest, std::size_t first, std::size_t end) const;
    char PixelFromEdges(double from, double to, int& level) const;
    char PixelFromBuckets(const std::vector<Bucket>& level, int shift, double from, double to,
                          int& carried) const;

    const SpooledEdges& mTransitions;
    int mInitial = 0;
    int mShift = 0; // the finest buckets hold 2^mShift samples
    std::vector<std::vector<Bucket>> mLevels;
};

} // namespace vornak::view
