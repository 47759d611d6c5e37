// Captures of packed samples in independent pieces (the chunks of a sigrok
// session, stretches of a raw file), scanned on a pool of threads and joined
// in order.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <SdkTypes.h>
#include <host/Capture.h>

#include "host/capture/Delivery.h"
#include "host/capture/EdgeScanner.h"
#include "host/io/Cores.h"

namespace vornak {

// A buffer that grows without clearing what it will overwrite anyway.
class Scratch {
  public:
    U8* Reserve(std::size_t size) {
        if (size > mCapacity) {
            mData.reset(new U8[size]);
            mCapacity = size;
        }
        return mData.get();
    }

  private:
    std::unique_ptr<U8[]> mData;
    std::size_t mCapacity = 0;
};

// The changes found in one piece, its sample numbers already absolute.
struct PieceEdges {
    std::vector<sdkhost::TransitionList> lines;
    U64 firstValue = 0;
    U64 lastValue = 0;
    bool any = false;
    bool begun = false; // handed over in part already, its first levels with it
    std::exception_ptr error;

    void Finish(const EdgeScanner& scanner) {
        any = scanner.Started();
        firstValue = scanner.FirstValue();
        lastValue = scanner.LastValue();
    }
};

constexpr unsigned kMaxPieceThreads = 16;

// How many threads ForEachPiece runs for `pieces` pieces.
inline unsigned PieceThreads(unsigned requested, std::size_t pieces) {
    if (requested == 0) requested = UsableCores();
    return static_cast<unsigned>(std::min<std::size_t>({requested, kMaxPieceThreads, pieces}));
}

// Joins finished pieces onto a capture's lines in order, as soon as every
// piece before them is joined too: the blocks each piece found are handed
// over, never copied. Piece k begins at sample starts[k]; line i is sample
// bit bitOfLine[i]. The first piece with samples sets the initial levels.
class PieceJoiner {
  public:
    PieceJoiner(std::vector<PieceEdges>& pieces, std::vector<U64> starts, std::vector<unsigned> bitOfLine,
                U64 sampleCount, sdkhost::Capture& capture);

    // Waits before piece `index` is begun until it is at most `window`
    // pieces ahead of the first not yet joined: pieces read far ahead of a
    // slow consumer would hold the capture whole. Any thread.
    void Admit(std::size_t index, std::size_t window);
    // Piece `index` is finished; joins it and whatever finished pieces
    // follow it, once the pieces before are joined. Any thread.
    void Done(std::size_t index);
    // Piece `index`, still being scanned, hands over what it has found so
    // far (every transition below `known`), when every piece before it is
    // joined: one long piece then never holds all it finds. Call it from the
    // piece's own thread between scans.
    void Partial(std::size_t index, const EdgeScanner& scanner, U64 known);
    // A piece failed: nobody waits for the pieces after it.
    void Fail();

  private:
    void Join(std::size_t index);
    // The levels piece k starts with, against those before it.
    void Begin(std::size_t k, U64 firstValue);

    std::vector<PieceEdges>& mPieces;
    const std::vector<U64> mStarts;
    const std::vector<unsigned> mBitOfLine;
    const U64 mSampleCount;
    sdkhost::Capture& mCapture;
    Delivery mOut;
    std::mutex mMutex;
    std::condition_variable mJoined;
    std::vector<bool> mDone;
    std::size_t mNext = 0;
    bool mFailed = false;
    bool mStarted = false;
    U64 mLast = 0;
    std::vector<sdkhost::TransitionList> mPending;
};

// Calls work(index, state) for every piece on up to `threads` threads (0: one
// per core), each thread with a State of its own, then joiner->Done(index)
// when one is given. Stops at the first failure and rethrows the one of the
// lowest index.
template <class State, class Work>
void ForEachPiece(std::vector<PieceEdges>& pieces, unsigned threads, const Work& work,
                  PieceJoiner* joiner = nullptr) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto run = [&]() {
        State state;
        for (std::size_t i; !failed && (i = next++) < pieces.size();) {
            try {
                if (joiner != nullptr) joiner->Admit(i, 2 * static_cast<std::size_t>(threads));
                work(i, state);
                if (joiner != nullptr) joiner->Done(i);
            } catch (...) {
                pieces[i].error = std::current_exception();
                failed = true;
                if (joiner != nullptr) joiner->Fail();
            }
        }
    };
    threads = PieceThreads(threads, pieces.size());
    if (threads <= 1) {
        run();
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back(run);
        for (std::thread& t : pool)
            t.join();
    }
    for (PieceEdges& p : pieces)
        if (p.error) std::rethrow_exception(p.error);
}

} // namespace vornak
