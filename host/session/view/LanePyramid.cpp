#include "host/session/view/LanePyramid.h"

#include <algorithm>
#include <cmath>

namespace vornak::view {

namespace {

constexpr int kCountShift = 2;

int Count(unsigned char b) { return b >> kCountShift; }
int Entering(unsigned char b) { return b & 1; }
int Leaving(unsigned char b) { return (b >> 1) & 1; }
unsigned char Make(int entering, int leaving, int count) {
    return static_cast<unsigned char>(entering | leaving << 1 | std::min(count, 2) << kCountShift);
}

char Code(int count, int level) {
    if (count == 0) return level ? '1' : '0';
    return count == 1 ? '2' : '3';
}

// The first whole sample at or after a pixel's boundary, kept within the
// capture's samples.
U64 SampleAt(double boundary, U64 limit) {
    if (boundary <= 0) return 0;
    const double up = std::ceil(boundary);
    return up >= static_cast<double>(limit) ? limit : static_cast<U64>(up);
}

} // namespace

LanePyramid::LanePyramid(const SpooledEdges& transitions, bool initialHigh, U64 sampleCount)
    : mTransitions(transitions), mInitial(initialHigh ? 1 : 0) {
    U64 length = std::max<U64>(sampleCount, 1);
    if (!transitions.empty()) length = std::max(length, transitions.back() + 1);
    while ((length >> mShift) > kMaxBuckets)
        ++mShift;
    const U64 buckets = (length + (U64{1} << mShift) - 1) >> mShift;
    std::vector<Bucket> finest(buckets);
    int level = mInitial;
    U64 next = 0; // the first bucket not yet written
    int count = 0, entering = level;
    transitions.ForEach([&](U64 sample) {
        const U64 bucket = sample >> mShift;
        if (bucket != next) {
            finest[next] = Make(entering, level, count);
            std::fill(finest.begin() + static_cast<std::ptrdiff_t>(next + 1),
                      finest.begin() + static_cast<std::ptrdiff_t>(bucket), Make(level, level, 0));
            next = bucket;
            count = 0;
            entering = level;
        }
        level ^= 1;
        ++count;
    });
    finest[next] = Make(entering, level, count);
    std::fill(finest.begin() + static_cast<std::ptrdiff_t>(next + 1), finest.end(), Make(level, level, 0));
    mLevels.push_back(std::move(finest));
    while (mLevels.back().size() > 1) {
        const std::vector<Bucket>& below = mLevels.back();
        std::vector<Bucket> above((below.size() + 1) / 2);
        for (std::size_t i = 0; i < above.size(); ++i)
            above[i] = 2 * i + 1 < below.size() ? Join(below[2 * i], below[2 * i + 1]) : below[2 * i];
        mLevels.push_back(std::move(above));
    }
}

LanePyramid::Bucket LanePyramid::Join(Bucket a, Bucket b) {
    return Make(Entering(a), Leaving(b), Count(a) + Count(b));
}

// Finer than the finest buckets: the transitions themselves, two lookups a
// pixel.
char LanePyramid::PixelFromEdges(double from, double to, int& level) const {
    const U64 limit = U64{mLevels.front().size()} << mShift;
    const U64 a = mTransitions.LowerBound(SampleAt(from, limit));
    const U64 b = mTransitions.LowerBound(SampleAt(to, limit));
    const int count = static_cast<int>(std::min<U64>(b - a, 2));
    const char code = Code(count, level);
    level ^= static_cast<int>((b - a) & 1);
    return code;
}

// The buckets that start inside the pixel, joined; a pixel that holds no
// bucket start shows the level carried from the left.
char LanePyramid::PixelFromBuckets(const std::vector<Bucket>& level, int shift, double from, double to,
                                   int& carried) const {
    const U64 limit = level.size();
    const U64 a = SampleAt(std::ldexp(from, -shift), limit), b = SampleAt(std::ldexp(to, -shift), limit);
    if (a >= b) return Code(0, carried);
    int count = 0;
    for (U64 i = a; i < b && count < 2; ++i)
        count += Count(level[i]);
    carried = Leaving(level[b - 1]);
    return Code(count, a == 0 ? mInitial : Entering(level[a]));
}

LaneWindow LanePyramid::Window(double start, double end, U32 width) const {
    LaneWindow window;
    width = std::max<U32>(width, 1);
    const U64 limit = U64{mLevels.front().size()} << mShift;
    const U64 first = mTransitions.LowerBound(SampleAt(start, limit));
    const U64 last = mTransitions.LowerBound(SampleAt(end, limit));
    window.initial = mInitial ^ static_cast<int>(first & 1);
    if ((last - first) * 2 <= width) {
        for (U64 i = first; i < last; ++i)
            window.edges.push_back(mTransitions[i]);
        return window;
    }
    window.columns = true;
    window.codes.resize(width);
    const double per = (end - start) / width;
    // The coarsest level whose buckets still fit in a pixel.
    const int shift = per < 1 ? -1 : static_cast<int>(std::floor(std::log2(per)));
    const std::size_t index = shift < mShift ? 0 : static_cast<std::size_t>(shift - mShift);
    int level = window.initial;
    for (U32 p = 0; p < width; ++p) {
        const double from = start + p * per, to = start + (p + 1) * per;
        if (shift < mShift)
            window.codes[p] = PixelFromEdges(from, to, level);
        else {
            const std::size_t at = std::min(index, mLevels.size() - 1);
            window.codes[p] = PixelFromBuckets(mLevels[at], mShift + static_cast<int>(at), from, to, level);
        }
    }
    return window;
}

} // namespace vornak::view
