// Captures of packed samples in independent pieces (the chunks of a sigrok
// session, stretches of a raw file), scanned on a pool of threads and joined
// in order.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include <SdkTypes.h>
#include <host/Capture.h>

#include "host/capture/EdgeScanner.h"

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
    if (requested == 0) requested = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({requested, kMaxPieceThreads, pieces}));
}

// Calls work(index, state) for every piece on up to `threads` threads (0: one
// per core), each thread with a State of its own. Stops at the first failure
// and rethrows the one of the lowest index.
template <class State, class Work>
void ForEachPiece(std::vector<PieceEdges>& pieces, unsigned threads, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto run = [&]() {
        State state;
        for (std::size_t i; !failed && (i = next++) < pieces.size();) {
            try {
                work(i, state);
            } catch (...) {
                pieces[i].error = std::current_exception();
                failed = true;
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

// Joins pieces into the capture's lines: piece k begins at sample starts[k];
// line i is sample bit bitOfLine[i]. Sets the initial levels too.
void JoinPieces(std::vector<PieceEdges>& pieces, const std::vector<U64>& starts,
                const std::vector<unsigned>& bitOfLine, std::vector<sdkhost::CaptureLine>& lines);

} // namespace vornak
