#include "AnalyzerChannelData.h"

#include <algorithm>
#include <limits>

#include "host/Capture.h"

namespace {
[[noreturn]] void EndOfData() { throw AnalyzerWorkerExit(AnalyzerWorkerExit::Reason::EndOfData); }

U32 Saturate(U64 n) { return n > std::numeric_limits<U32>::max() ? std::numeric_limits<U32>::max() : U32(n); }
} // namespace

AnalyzerChannelData::AnalyzerChannelData(const sdkhost::CaptureLine& line, U64 sample_count,
                                         const std::atomic<bool>* stop)
    : mTransitions(line.transitions.data()), mTransitionCount(0), mSampleCount(sample_count),
      mInitial(line.initial), mStop(stop) {
    // Transitions outside 1 .. sample_count-1 cannot be reached; a malformed
    // line is clipped rather than read out of bounds.
    const U64* begin = line.transitions.data();
    const U64* end = begin + line.transitions.size();
    const U64* first = std::upper_bound(begin, end, U64{0});
    const U64* last = std::lower_bound(first, end, sample_count);
    mTransitions = first;
    mTransitionCount = static_cast<U64>(last - first);
}

void AnalyzerChannelData::Leave() const {
    if (StopRequested()) throw AnalyzerWorkerExit(AnalyzerWorkerExit::Reason::StopRequested);
    EndOfData();
}

U32 AnalyzerChannelData::Gallop(U64 sample_number) {
    mSample = sample_number;
    const U64 from = mNext;
    // Gallop from the current transition, then bisect the last stride: the
    // cost follows the number of transitions passed, not the distance.
    U64 known = from; // mTransitions[known] <= sample_number
    U64 step = 1;
    U64 bound = mTransitionCount;
    while (true) {
        const U64 probe = known + step;
        if (probe >= mTransitionCount || mTransitions[probe] > sample_number) {
            bound = std::min(probe, mTransitionCount);
            break;
        }
        known = probe;
        step *= 2;
    }
    const U64* hit = std::upper_bound(mTransitions + known + 1, mTransitions + bound, sample_number);
    mNext = static_cast<U64>(hit - mTransitions);
    return Saturate(mNext - from);
}

U32 AnalyzerChannelData::Advance(U32 num_samples) { return AdvanceToAbsPosition(mSample + num_samples); }
