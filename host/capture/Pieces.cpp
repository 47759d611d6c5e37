#include "host/capture/Pieces.h"

#include <chrono>

#include <host/TransitionBudget.h>

namespace vornak {

PieceJoiner::PieceJoiner(std::vector<PieceEdges>& pieces, std::vector<U64> starts,
                         std::vector<unsigned> bitOfLine, U64 sampleCount, sdkhost::Capture& capture)
    : mPieces(pieces), mStarts(std::move(starts)), mBitOfLine(std::move(bitOfLine)),
      mSampleCount(sampleCount), mCapture(capture), mOut(capture), mDone(pieces.size(), false),
      mPending(capture.lines.size()) {}

void PieceJoiner::Admit(std::size_t index, std::size_t window) {
    std::unique_lock<std::mutex> lock(mMutex);
    // Past half the transition budget only the next piece to join is begun:
    // the worker frees what it has passed meanwhile. Memory freed wakes
    // nobody, so the wait looks again now and then.
    auto admitted = [&] {
        // A failure lets every waiter through, since the piece it waits for may never be joined.
        // With a window of 4 and mNext at 2, pieces 2 to 5 may begin. Piece mNext is exempt from
        // the half-budget test: if it waited too, nothing more could be joined.
        return mFailed ||
               (index < mNext + window && (index == mNext || !sdkhost::TransitionBudget::PastHalf()));
    };
    while (!admitted())
        mJoined.wait_for(lock, std::chrono::milliseconds(20));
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
        // If piece 3 finishes before piece 2, only its flag is set here; the call for piece 2 then
        // joins both.
        mDone[index] = true;
        while (mNext < mPieces.size() && mDone[mNext])
            Join(mNext++);
    }
    mJoined.notify_all();
}

void PieceJoiner::Begin(std::size_t k, U64 firstValue) {
    for (std::size_t i = 0; i < mPending.size(); ++i) {
        const unsigned bit = mBitOfLine[i];
        if (!mStarted)
            mCapture.lines[i].initial = (firstValue >> bit) & 1 ? BIT_HIGH : BIT_LOW;
        else if (((mLast ^ firstValue) >> bit) & 1) {
            // The change where the piece begins may open a block of its
            // own after a full one, as large as that: the piece's blocks
            // follow it, so it keeps only the room it fills.
            mPending[i].push_back(mStarts[k]);
            mPending[i].ShrinkTail();
        }
    }
    mStarted = true;
}

void PieceJoiner::Partial(std::size_t index, const EdgeScanner& scanner, U64 known) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (index != mNext || !scanner.Started()) return;
    PieceEdges& p = mPieces[index];
    p.lines.resize(mPending.size());
    if (!p.begun) Begin(index, scanner.FirstValue());
    // Keeps Join, or a later Partial, from calling Begin again and adding the boundary transitions
    // twice.
    p.begun = true;
    for (std::size_t i = 0; i < mPending.size(); ++i)
        mPending[i].Append(std::move(p.lines[i]));
    mOut.Deliver(mPending, known);
}

void PieceJoiner::Join(std::size_t k) {
    PieceEdges& p = mPieces[k];
    p.lines.resize(mPending.size());
    // A piece without samples leaves mLast alone, so the next one is compared with the last piece
    // that had any.
    if (p.any) {
        if (!p.begun) Begin(k, p.firstValue);
        for (std::size_t i = 0; i < mPending.size(); ++i)
            mPending[i].Append(std::move(p.lines[i]));
        mLast = p.lastValue;
    }
    // Every transition before the next piece's first sample is here now.
    const U64 known = k + 1 < mStarts.size() ? mStarts[k + 1] : mSampleCount;
    if (mStarted) mOut.Deliver(mPending, known);
}

} // namespace vornak
