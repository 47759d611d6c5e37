#include "host/capture/Pieces.h"

namespace vornak {

PieceJoiner::PieceJoiner(std::vector<PieceEdges>& pieces, std::vector<U64> starts,
                         std::vector<unsigned> bitOfLine, U64 sampleCount, sdkhost::Capture& capture)
    : mPieces(pieces), mStarts(std::move(starts)), mBitOfLine(std::move(bitOfLine)),
      mSampleCount(sampleCount), mCapture(capture), mOut(capture), mDone(pieces.size(), false),
      mPending(capture.lines.size()) {}

void PieceJoiner::Admit(std::size_t index, std::size_t window) {
    std::unique_lock<std::mutex> lock(mMutex);
    mJoined.wait(lock, [&] { return mFailed || index < mNext + window; });
}

void PieceJoiner::Fail() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFailed = true;
    }
    mJoined.notify_all();
}

void PieceJoiner::Done(std::size_t index) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDone[index] = true;
        while (mNext < mPieces.size() && mDone[mNext])
            Join(mNext++);
    }
    mJoined.notify_all();
}

void PieceJoiner::Join(std::size_t k) {
    PieceEdges& p = mPieces[k];
    p.lines.resize(mPending.size());
    if (p.any) {
        for (std::size_t i = 0; i < mPending.size(); ++i) {
            const unsigned bit = mBitOfLine[i];
            if (!mStarted)
                mCapture.lines[i].initial = (p.firstValue >> bit) & 1 ? BIT_HIGH : BIT_LOW;
            else if (((mLast ^ p.firstValue) >> bit) & 1)
                mPending[i].push_back(mStarts[k]);
            mPending[i].Append(std::move(p.lines[i]));
        }
        mStarted = true;
        mLast = p.lastValue;
    }
    // Every transition before the next piece's first sample is here now.
    const U64 known = k + 1 < mStarts.size() ? mStarts[k + 1] : mSampleCount;
    if (mStarted) mOut.Deliver(mPending, known);
}

} // namespace vornak
