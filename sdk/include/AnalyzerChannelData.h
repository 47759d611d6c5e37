// Forward-only reader over one captured digital line.
#pragma once

#include <atomic>
#include <vector>

#include "SdkTypes.h"

namespace sdkhost {
struct CaptureLine;
class CaptureFeed;
class TransitionList;
} // namespace sdkhost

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
    // request also ends a worker that only moves along this line. With a
    // feed, the capture is still being read: the reader waits at the end of
    // what is there for more, and `sample_count` is ignored.
    // With `release`, the line's own list, the blocks of transitions it has
    // passed are freed from it as it goes (the host reads the line no more).
    // With `end_sample`, the line ends there, as if the capture did: a worker
    // given part of a capture sees nothing after it.
    AnalyzerChannelData(const sdkhost::CaptureLine& line, U64 sample_count, const std::atomic<bool>* stop,
                        const sdkhost::CaptureFeed* feed = nullptr,
                        sdkhost::TransitionList* release = nullptr, U64 end_sample = kWholeLine);
    static constexpr U64 kWholeLine = ~U64{0};
    AnalyzerChannelData(const AnalyzerChannelData&) = delete;
    AnalyzerChannelData& operator=(const AnalyzerChannelData&) = delete;

    // The worker asks these for every clock edge, so they are inline; the
    // rare paths (a block passed, the end of the data, a stop request) stay
    // in the library.
    U64 GetSampleNumber() const { return mSample; }
    BitState GetBitState() const { return (mPassed & 1) != 0 ? Invert(mInitial) : mInitial; }

    // Moves to sample_number and returns the transitions passed; an earlier
    // sample leaves the position where it is (and answers 0).
    U32 AdvanceToAbsPosition(U64 sample_number) {
        if (StopRequested() || sample_number >= mSampleCount) Extend(sample_number);
        if (sample_number <= mSample) return 0;
        if (mPos < mCount && Next() <= sample_number) return Gallop(sample_number);
        mSample = sample_number;
        return 0;
    }
    // Moves by num_samples; returns the transitions passed.
    U32 Advance(U32 num_samples);
    // Moves to the next transition.
    void AdvanceToNextEdge() {
        if (StopRequested() || mPos >= mCount) AwaitEdge();
        mSample = Next();
        ++mPassed;
        if (++mPos == mCount) NextBlock();
    }

    // The sample of the next transition; past the end of the capture when
    // there is none.
    U64 GetSampleOfNextEdge() const {
        if (mPos < mCount) return Next();
        return PastTheEnd();
    }
    bool WouldAdvancingToAbsPositionCauseTransition(U64 sample_number) const {
        if (sample_number >= mSampleCount && mFeed != nullptr) Look(sample_number);
        return mPos < mCount && Next() <= sample_number;
    }
    bool DoMoreTransitionsExistInCurrentData() const { return mPos < mCount; }

  private:
    U64 Next() const { return mBase + mOffsets[mPos]; }
    bool StopRequested() const { return mStop != nullptr && mStop->load(std::memory_order_relaxed); }
    // Ends the worker: stopped when a stop was asked, else at the end of the
    // data.
    [[noreturn]] void Leave() const;
    // Makes sample_number reachable, waiting for a capture still being read;
    // leaves when it never will be.
    void Extend(U64 sample_number);
    // Makes the next transition visible, or leaves.
    void AwaitEdge();
    U64 PastTheEnd() const;
    // Waits, for a capture still being read, until sample_number is in it
    // or the capture is whole; does not leave.
    void Look(U64 sample_number) const;
    // Takes in what the feed has published since the last look.
    void Refresh() const;
    // Moves to the first entry of the next block there is, if any.
    void NextBlock() const;
    void NextBlockLocked() const; // with the feed's lock held, or without a feed
    void EnterBlock(std::size_t block) const;
    void CountReleased();
    // Moves to sample_number across at least one transition.
    U32 Gallop(U64 sample_number);

    const sdkhost::TransitionList& mLine;
    const sdkhost::CaptureFeed* mFeed;
    const std::atomic<bool>* mStop;
    BitState mInitial;
    U64 mSample = 0;
    U64 mPassed = 0; // transitions at or before mSample
    // The current block: entries mPos .. mCount-1 lie after mSample. The
    // rest is what is known of the capture so far; a capture being read
    // moves it on.
    mutable const U32* mOffsets = nullptr;
    mutable U64 mBase = 0;
    mutable U32 mPos = 0;
    mutable U32 mCount = 0;
    mutable std::size_t mBlock = 0;
    mutable std::size_t mBlocksKnown = 0;
    mutable U64 mEndIndex = 0; // list index past the last reachable transition
    mutable U64 mSampleCount = 0;
    mutable bool mComplete = true;
    sdkhost::TransitionList* const mRelease; // null: nothing is freed
    const U64 mEnd;                          // the sample the line ends at for this reader
};
