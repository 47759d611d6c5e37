#include "AnalyzerChannelData.h"

#include <algorithm>
#include <limits>

#include "host/Capture.h"

namespace {
[[noreturn]] void EndOfData() { throw AnalyzerWorkerExit(AnalyzerWorkerExit::Reason::EndOfData); }

U32 Saturate(U64 n) { return n > std::numeric_limits<U32>::max() ? std::numeric_limits<U32>::max() : U32(n); }
} // namespace

AnalyzerChannelData::AnalyzerChannelData(const sdkhost::CaptureLine& line, U64 sample_count,
                                         const std::atomic<bool>* stop, const sdkhost::CaptureFeed* feed,
                                         sdkhost::TransitionList* release, U64 end_sample)
    : mLine(line.transitions), mFeed(feed), mStop(stop), mInitial(line.initial), mRelease(release),
      mEnd(end_sample) {
    if (mFeed != nullptr) {
        Refresh();
        mFeed->WithLines([this](const sdkhost::CaptureFeed::Extent&) { CountReleased(); });
        return;
    }
    // Transitions outside 1 .. sample_count-1 cannot be reached; a malformed
    // line is clipped rather than read out of bounds.
    mSampleCount = std::min(sample_count, mEnd);
    mComplete = true;
    mBlocksKnown = mLine.Blocks().size();
    mEndIndex = mLine.LowerBound(mSampleCount);
    NextBlockLocked();
    CountReleased();
}

// A reader that begins after blocks were released begins at the first block
// held, having passed what came before (a change at sample 0 excepted).
void AnalyzerChannelData::CountReleased() {
    if (mOffsets == nullptr || mBlock == 0) return;
    const auto& blocks = mLine.Blocks();
    mPassed = blocks[mBlock].first - (blocks.front().base == 0 ? 1 : 0);
}

void AnalyzerChannelData::Leave() const {
    if (StopRequested()) throw AnalyzerWorkerExit(AnalyzerWorkerExit::Reason::StopRequested);
    EndOfData();
}

void AnalyzerChannelData::EnterBlock(std::size_t block) const {
    const sdkhost::TransitionList::Block& b = mLine.Blocks()[block];
    if (b.first >= mEndIndex) return;
    const bool first = mOffsets == nullptr;
    mBlock = block;
    mOffsets = b.offsets;
    mBase = b.base;
    mCount = static_cast<U32>(std::min<U64>(b.count, mEndIndex - b.first));
    mPos = 0;
    // A change at sample 0 happened before the capture began.
    if (first && mBase + mOffsets[0] == 0) {
        mPos = 1;
        if (mPos == mCount) NextBlockLocked();
    }
}

void AnalyzerChannelData::NextBlockLocked() const {
    std::size_t next = mOffsets == nullptr ? mLine.FirstHeldBlock() : mBlock + 1;
    // Blocks freed before this line was ever read (a line the run does not
    // read at all loses them as they come, a part begins after what the parts
    // before it have passed) are passed over.
    while (next < mBlocksKnown && mLine.Blocks()[next].offsets == nullptr)
        ++next;
    if (next >= mBlocksKnown) return;
    EnterBlock(next);
    // The block before the one behind goes: the one just left stays, for
    // the last few edges a host looks at once the data has ended.
    if (mRelease != nullptr && mBlock == next && next >= 2) mRelease->ReleaseBlock(next - 2);
}

void AnalyzerChannelData::NextBlock() const {
    // A line still being read may move its block table as it grows.
    if (mFeed != nullptr)
        mFeed->WithLines([this](const sdkhost::CaptureFeed::Extent&) { NextBlockLocked(); });
    else
        NextBlockLocked();
}

void AnalyzerChannelData::Refresh() const {
    mFeed->WithLines([this](const sdkhost::CaptureFeed::Extent& extent) {
        // Published transitions all lie below the samples published; a
        // reader's own end cuts what lies beyond it.
        const bool cut = extent.samples >= mEnd;
        mSampleCount = cut ? mEnd : extent.samples;
        mComplete = extent.complete || cut;
        mBlocksKnown = mLine.Blocks().size();
        mEndIndex = cut ? mLine.LowerBound(mEnd) : mLine.size();
        if (mOffsets != nullptr && cut) {
            const U64 first = mLine.Blocks()[mBlock].first;
            mCount = static_cast<U32>(std::min<U64>(mCount, mEndIndex > first ? mEndIndex - first : 0));
        }
        if (mPos >= mCount) NextBlockLocked();
    });
}

void AnalyzerChannelData::Extend(U64 sample_number) {
    if (StopRequested()) Leave();
    while (sample_number >= mSampleCount && mFeed != nullptr && !mComplete) {
        mFeed->WaitBeyond(sample_number, mStop);
        if (StopRequested()) Leave();
        Refresh();
    }
    if (sample_number >= mSampleCount) Leave();
}

void AnalyzerChannelData::AwaitEdge() {
    if (StopRequested()) Leave();
    while (mPos >= mCount) {
        if (mFeed == nullptr || mComplete) Leave();
        mFeed->WaitBeyond(mSampleCount, mStop);
        if (StopRequested()) Leave();
        Refresh();
    }
}

void AnalyzerChannelData::Look(U64 sample_number) const {
    while (sample_number >= mSampleCount && !mComplete) {
        mFeed->WaitBeyond(sample_number, mStop);
        if (StopRequested()) Leave();
        Refresh();
    }
}

U64 AnalyzerChannelData::PastTheEnd() const {
    if (mFeed != nullptr) {
        while (mPos >= mCount && !mComplete) {
            mFeed->WaitBeyond(mSampleCount, mStop);
            if (StopRequested()) Leave();
            Refresh();
        }
        if (mPos < mCount) return Next();
    }
    return mSampleCount > mSample + 1 ? mSampleCount : mSample + 1;
}

U32 AnalyzerChannelData::Gallop(U64 sample_number) {
    mSample = sample_number;
    const U64 before = mPassed;
    // Whole blocks behind the sample are passed at once.
    while (mBase + mOffsets[mCount - 1] <= sample_number) {
        mPassed += mCount - mPos;
        mPos = mCount;
        NextBlock();
        if (mPos >= mCount || Next() > sample_number) return Saturate(mPassed - before);
    }
    // Gallop from the current transition, then bisect the last stride: the
    // cost follows the number of transitions passed, not the distance.
    const U32 target = static_cast<U32>(sample_number - mBase);
    U32 known = mPos; // mOffsets[known] <= target
    U32 step = 1;
    U32 bound = mCount;
    while (true) {
        const U64 probe = U64{known} + step;
        if (probe >= mCount || mOffsets[probe] > target) {
            bound = static_cast<U32>(std::min<U64>(probe, mCount));
            break;
        }
        known = static_cast<U32>(probe);
        step *= 2;
    }
    const U32* hit = std::upper_bound(mOffsets + known + 1, mOffsets + bound, target);
    const U32 at = static_cast<U32>(hit - mOffsets);
    mPassed += at - mPos;
    mPos = at;
    return Saturate(mPassed - before);
}

U32 AnalyzerChannelData::Advance(U32 num_samples) { return AdvanceToAbsPosition(mSample + num_samples); }
