// Forward-only reader over one captured digital line.
#pragma once

#include <atomic>
#include <vector>

#include "SdkTypes.h"

namespace sdkhost {
struct CaptureLine;
}

// A line is stored as its initial level plus the sorted sample numbers of its
// transitions (a transition at sample s means the level changes between s-1
// and s). The reader keeps a current sample and the index of the first
// transition after it, so every query is O(1) and moving forward costs
// O(log gap) at worst.
//
// WouldAdvancingToAbsPositionCauseTransition(s) is true when the line changes
// after the current position and at or before sample s. An edge that falls on
// the very sample s therefore counts: an enable edge on the same sample as the
// clock's next edge is a crossing.
//
// Asking for an edge that does not exist, or for a position past the end of
// the capture, ends the worker with AnalyzerWorkerExit(EndOfData).
class SDK_API AnalyzerChannelData {
  public:
    // Host side: reads `line`, which must outlive the reader. `sample_count`
    // is the capture's length; `stop` (may be null) is polled so that a stop
    // request also ends a worker that only moves along this line.
    AnalyzerChannelData(const sdkhost::CaptureLine& line, U64 sample_count, const std::atomic<bool>* stop);
    AnalyzerChannelData(const AnalyzerChannelData&) = delete;
    AnalyzerChannelData& operator=(const AnalyzerChannelData&) = delete;

    // The worker asks these for every clock edge, so they are inline; the
    // rare paths (a transition passed, the end of the data, a stop request)
    // stay in the library.
    U64 GetSampleNumber() const { return mSample; }
    BitState GetBitState() const { return (mNext & 1) != 0 ? Invert(mInitial) : mInitial; }

    // Moves to sample_number and returns the transitions passed; an earlier
    // sample leaves the position where it is (and answers 0).
    U32 AdvanceToAbsPosition(U64 sample_number) {
        if (StopRequested() || sample_number >= mSampleCount) Leave();
        if (sample_number <= mSample) return 0;
        if (mNext < mTransitionCount && mTransitions[mNext] <= sample_number) return Gallop(sample_number);
        mSample = sample_number;
        return 0;
    }
    // Moves by num_samples; returns the transitions passed.
    U32 Advance(U32 num_samples);
    // Moves to the next transition.
    void AdvanceToNextEdge() {
        if (StopRequested() || mNext >= mTransitionCount) Leave();
        mSample = mTransitions[mNext];
        ++mNext;
    }

    // The sample of the next transition; past the end of the capture when
    // there is none.
    U64 GetSampleOfNextEdge() const {
        if (mNext < mTransitionCount) return mTransitions[mNext];
        return mSampleCount > mSample + 1 ? mSampleCount : mSample + 1;
    }
    bool WouldAdvancingToAbsPositionCauseTransition(U64 sample_number) const {
        return mNext < mTransitionCount && mTransitions[mNext] <= sample_number;
    }
    bool DoMoreTransitionsExistInCurrentData() const { return mNext < mTransitionCount; }

  private:
    bool StopRequested() const { return mStop != nullptr && mStop->load(std::memory_order_relaxed); }
    // Ends the worker: stopped when a stop was asked, else at the end of the
    // data.
    [[noreturn]] void Leave() const;
    // Moves to sample_number across at least one transition.
    U32 Gallop(U64 sample_number);

    const U64* mTransitions;
    U64 mTransitionCount;
    U64 mSampleCount;
    BitState mInitial;
    const std::atomic<bool>* mStop;
    U64 mSample = 0;
    U64 mNext = 0; // index of the first transition after mSample
};
