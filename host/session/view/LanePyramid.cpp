#include "host/session/view/LanePyramid.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vornak::view {

namespace {

constexpr int kCountShift = 2;
// Threads that read one line's edges at once.
constexpr std::size_t kMostParts = 4;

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
    // Clamping before the cast keeps negative and too large doubles out of the integer conversion.
    // Neighbouring pixels share a boundary, so a sample falls in just one of them: 10.2 gives 11
    // as the end of one and the start of the next.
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
    // The edges in parts, each on a thread of its own (a long clock line has
    // hundreds of millions): a part writes the buckets wholly its own, and
    // leaves its first and last, which it may share, to be joined in order.
    const std::size_t blocks = transitions.Blocks();
    const std::size_t parts = std::min<std::size_t>(kMostParts, blocks);
    std::vector<Part> edges(parts);
    std::vector<std::thread> threads;
    for (std::size_t p = 0; p < parts; ++p)
        threads.emplace_back(
            [&, p] { edges[p] = Fill(finest, blocks * p / parts, blocks * (p + 1) / parts); });
    for (std::thread& thread : threads)
        thread.join();
    U64 at = 0;                                   // the bucket under way
    Bucket pending = Make(mInitial, mInitial, 0); // and what it holds so far
    auto fill = [&](U64 from, U64 to, int level) {
        std::fill(finest.begin() + static_cast<std::ptrdiff_t>(from),
                  finest.begin() + static_cast<std::ptrdiff_t>(to), Make(level, level, 0));
    };
    for (const Part& part : edges) {
        const Bucket head = part.whole ? part.first : part.last;
        if (part.firstBucket == at) {
            pending = Join(pending, head);
        } else {
            finest[at] = pending;
            fill(at + 1, part.firstBucket, Leaving(pending));
            at = part.firstBucket;
            pending = head;
        }
        if (part.whole) {
            finest[at] = pending;
            at = part.lastBucket;
            pending = part.last;
        }
    }
    finest[at] = pending;
    fill(at + 1, buckets, Leaving(pending));
    mLevels.push_back(std::move(finest));
    while (mLevels.back().size() > 1) {
        const std::vector<Bucket>& below = mLevels.back();
        std::vector<Bucket> above((below.size() + 1) / 2);
        for (std::size_t i = 0; i < above.size(); ++i)
            above[i] = 2 * i + 1 < below.size() ? Join(below[2 * i], below[2 * i + 1]) : below[2 * i];
        mLevels.push_back(std::move(above));
    }
}

// Blocks [first, end) of the edges: the buckets strictly between the part's
// first and last written into `finest`, those two returned.
LanePyramid::Part LanePyramid::Fill(std::vector<Bucket>& finest, std::size_t first, std::size_t end) const {
    Part part;
    // The level after an even number of transitions is the initial one.
    int level = mInitial ^ static_cast<int>((U64{first} * SpooledEdges::kBlockEntries) & 1);
    int count = 0, entering = level;
    bool started = false;
    U64 at = 0;
    mTransitions.ForEachIn(first, end, [&](U64 sample) {
        const U64 bucket = sample >> mShift;
        if (!started) {
            started = true;
            at = part.firstBucket = bucket;
        } else if (bucket != at) {
            const Bucket done = Make(entering, level, count);
            if (part.whole)
                finest[at] = done;
            else
                part.first = done;
            part.whole = true;
            std::fill(finest.begin() + static_cast<std::ptrdiff_t>(at + 1),
                      finest.begin() + static_cast<std::ptrdiff_t>(bucket), Make(level, level, 0));
            at = bucket;
            count = 0;
            entering = level;
        }
        level ^= 1;
        ++count;
    });
    part.lastBucket = at;
    part.last = Make(entering, level, count);
    return part;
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
    // An even number of toggles returns the line to its level, so the uncapped difference decides,
    // not the capped count.
    level ^= static_cast<int>((b - a) & 1);
    return code;
}

// The buckets that start inside the pixel, joined; a pixel that holds no
// bucket start shows the level carried from the left.
char LanePyramid::PixelFromBuckets(const std::vector<Bucket>& level, int shift, double from, double to,
                                   int& carried) const {
    const U64 limit = level.size();
    // Scaled to bucket units: with shift 4, a pixel from 100 to 140 spans 6.25 to 8.75 and takes
    // buckets 7 and 8.
    const U64 a = SampleAt(std::ldexp(from, -shift), limit), b = SampleAt(std::ldexp(to, -shift), limit);
    if (a >= b) return Code(0, carried);
    int count = 0;
    for (U64 i = a; i < b && count < 2; ++i)
        count += Count(level[i]);
    // Read from the last bucket, as the loop above may stop early at two toggles.
    carried = Leaving(level[b - 1]);
    return Code(count, a == 0 ? mInitial : Entering(level[a]));
}

LaneWindow LanePyramid::Window(double start, double end, U32 width) const {
    LaneWindow window;
    width = std::max<U32>(width, 1);
    const U64 limit = U64{mLevels.front().size()} << mShift;
    const U64 first = mTransitions.LowerBound(SampleAt(start, limit));
    const U64 last = mTransitions.LowerBound(SampleAt(end, limit));
    // Each transition flips the line, so the parity of those before the start gives its level
    // there.
    window.initial = mInitial ^ static_cast<int>(first & 1);
    // Edges are returned as they are while they average two pixels or more each: up to 400 of them
    // for 800 pixels.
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
    // With 40 samples a pixel, shift is 5; if mShift is 3, index 2 picks the buckets of 32
    // samples.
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
