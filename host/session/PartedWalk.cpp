#include "host/session/PartedWalk.h"

#include <algorithm>
#include <any>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <host/Access.h>
#include <host/ResultsStore.h>

#include "host/io/Cores.h"
#include "host/session/PluginContract.h"

namespace vornak {

namespace {

// Frames a stretch holds at least: thousands of transactions, so that
// handing one over costs little beside writing it.
constexpr U64 kStretchFrames = U64{1} << 12;
constexpr unsigned kMostThreads = 8;
// Buffers and carries of written stretches kept for the next: as many as
// may be in flight at once (the cutter queues at most two per thread).
constexpr std::size_t kSpareTexts = 2 * kMostThreads + 2;

unsigned ThreadsFor(unsigned asked) {
    if (asked != 0) return asked;
    const unsigned cores = UsableCores();
    return std::clamp(cores / 2, 1u, kMostThreads);
}

struct Stretch {
    TranscriptStretch range;
    std::string text;
    std::any carry;
    bool done = false;     // under the pool's lock
    bool finished = false; // its walk ran to its end
    std::exception_ptr error;
};

// Threads that write stretches, in any order; they read frames held for
// them, without following the worker. What no stretch still to be written
// needs is let go as the stretches are done, from whichever thread.
class StretchPool {
  public:
    StretchPool(const AnalyzerResults& results, const StretchWriter& writer, const StopToken& stop,
                unsigned threads)
        : mWriter(writer), mStop(stop), mHold(sdkhost::Access::Store(results), 0) {
        for (unsigned t = 0; t < threads; ++t)
            mThreads.emplace_back([this] { Work(); });
    }
    ~StretchPool() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWorkReady.notify_all();
        for (std::thread& t : mThreads)
            t.join();
    }
    StretchPool(const StretchPool&) = delete;
    StretchPool& operator=(const StretchPool&) = delete;

    // The stretches, in order, from `first` on; the next begins at `next`.
    void Queue(std::unique_ptr<Stretch> stretch, U64 next) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mWork.push_back(stretch.get());
            mInOrder.push_back(std::move(stretch));
            mNext = next;
        }
        mWorkReady.notify_one();
    }
    // Waits while `most` stretches are queued and not yet written, or the
    // writer has stopped.
    void WaitRoom(std::size_t most) {
        std::unique_lock<std::mutex> lock(mMutex);
        mRoom.wait(lock, [&] { return mInOrder.size() < most || mStopped; });
    }
    // No stretch comes after those queued.
    void Close() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mClosed = true;
        }
        mOldestDone.notify_all();
    }
    // The writer's side: the oldest stretch once it is done; null once every
    // stretch has been written.
    Stretch* Oldest() {
        std::unique_lock<std::mutex> lock(mMutex);
        mOldestDone.wait(lock, [this] {
            return (mInOrder.empty() && mClosed) || (!mInOrder.empty() && mInOrder.front()->done);
        });
        return mInOrder.empty() ? nullptr : mInOrder.front().get();
    }
    void DropOldest() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Its text's buffer goes to a stretch to come: a long output
            // then writes into pages it has used, not fresh ones.
            if (mSpareTexts.size() < kSpareTexts) {
                mSpareTexts.push_back(std::move(mInOrder.front()->text));
                mSpareTexts.back().clear();
            }
            // So does its carry, which the writer empties on a thread of the
            // pool: what it holds is freed there, not here.
            if (mSpareCarries.size() < kSpareTexts && mInOrder.front()->carry.has_value())
                mSpareCarries.push_back(std::move(mInOrder.front()->carry));
            mInOrder.pop_front();
            MoveHold();
        }
        mRoom.notify_all();
    }
    // The writer has stopped (a failure, or a stretch Ctrl-C cut): nothing
    // more is asked of the cutter.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopped = true;
        }
        mRoom.notify_all();
    }
    bool Stopped() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStopped;
    }

  private:
    // Under the lock.
    void MoveHold() {
        U64 oldest = mNext;
        for (const auto& s : mInOrder)
            if (!s->done) {
                oldest = s->range.first;
                break;
            }
        mHold.MoveTo(oldest);
    }

    void Work() {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWorkReady.wait(lock, [this] { return mQuit || !mWork.empty(); });
            if (mWork.empty()) return;
            Stretch& s = *mWork.front();
            mWork.pop_front();
            if (!mSpareTexts.empty()) {
                s.text = std::move(mSpareTexts.back());
                mSpareTexts.pop_back();
            }
            if (!mSpareCarries.empty()) {
                s.carry = std::move(mSpareCarries.back());
                mSpareCarries.pop_back();
            }
            lock.unlock();
            try {
                s.finished = mWriter.Write(s.range, mStop, s.text, s.carry);
            } catch (...) {
                s.error = std::current_exception();
            }
            lock.lock();
            s.done = true;
            MoveHold();
            // Only the oldest stretch done lets the writer on.
            const bool oldest = &s == mInOrder.front().get();
            lock.unlock();
            if (oldest) mOldestDone.notify_all();
            lock.lock();
        }
    }

    const StretchWriter& mWriter;
    const StopToken& mStop;
    sdkhost::ResultsStore::Hold mHold;
    std::mutex mMutex;
    // Each waiter on a condition of its own, so that a change wakes only
    // who it concerns: the pool's threads (work queued), the cutter (room
    // made) and the writer (the oldest stretch done, or the end).
    std::condition_variable mWorkReady, mRoom, mOldestDone;
    std::deque<Stretch*> mWork;                    // not yet begun
    std::deque<std::unique_ptr<Stretch>> mInOrder; // not yet written
    std::vector<std::string> mSpareTexts;          // emptied, their room kept
    std::vector<std::any> mSpareCarries;           // as the writer left them
    U64 mNext = 0;
    bool mQuit = false;
    bool mClosed = false;
    bool mStopped = false;
    std::vector<std::thread> mThreads;
};

// Cuts the frames, as they come, where packets begin (by the flags, as the
// walk finds packets), into stretches of at least a number of frames. It
// scans no further than the next cut.
class Cutter {
  public:
    Cutter(const AnalyzerResults& results, U64 least) : mResults(results), mLeast(least) {}
    // Scans towards `count` (a packet's first frame, or the end) as far as
    // the next cut.
    void ScanTo(U64 count) {
        for (; mScanned < count && !mHasCut; ++mScanned) {
            const U8 flags = mResults.GetFrame(mScanned).mFlags;
            if (mScanned == 0 || (flags & contract::kFramePacketFirst) != 0 || mLastEnded) {
                if (mScanned >= mFirst + mLeast) {
                    mCut = Stretch{mFirst, mScanned, mFirstPacket, mPackets};
                    mHasCut = true;
                }
                ++mPackets;
            }
            mLastEnded = (flags & contract::kFramePacketLast) != 0;
        }
    }
    // The next stretch: up to the first packet at least the stretch's size
    // on; at the end, everything scanned.
    std::optional<TranscriptStretch> Next(bool atEnd) {
        Stretch next{mFirst, mScanned, mFirstPacket, mPackets};
        if (mHasCut)
            next = mCut;
        else if (!atEnd || mScanned == mFirst)
            return std::nullopt;
        mHasCut = false;
        mFirst = next.end;
        mFirstPacket = next.packetsBefore;
        return TranscriptStretch{next.first, next.end, next.packet};
    }
    U64 First() const { return mFirst; }

  private:
    struct Stretch {
        U64 first, end;
        U64 packet;        // the first packet's number
        U64 packetsBefore; // packets begun before its end
    };

    const AnalyzerResults& mResults;
    const U64 mLeast;
    U64 mScanned = 0;
    U64 mPackets = 0;
    bool mLastEnded = false;
    U64 mFirst = 0, mFirstPacket = 0;
    Stretch mCut{};
    bool mHasCut = false;
};

} // namespace

PacketsInOrder::PacketsInOrder(const AnalyzerResults& results) : mStore(sdkhost::Access::Store(results)) {}

U64 PacketsInOrder::Of(U64 frame) {
    if (mPacket != kNoPacket && frame <= mLast) return mPacket;
    // Packets tile the frames: the next frame past a packet is mostly in
    // the packet after it.
    if (mPacket != kNoPacket && mPacket + 1 < mStore.PacketCount() &&
        frame <= mStore.PacketLastFrame(mPacket + 1))
        ++mPacket;
    else
        mPacket = mStore.PacketOfFrame(frame);
    if (mPacket != kNoPacket) mLast = mStore.PacketLastFrame(mPacket);
    return mPacket;
}

bool WriteParted(const AnalyzerResults& results, StretchWriter& writer, const PartedOptions& options,
                 const StopToken& stop, U64& walked) {
    const unsigned threads = ThreadsFor(options.threads);
    const U64 least = options.stretchFrames != 0 ? options.stretchFrames : kStretchFrames;
    StretchPool pool(results, writer, stop, threads);
    // A thread of its own writes the stretches out in order as they are
    // done, so that writing the file goes on beside cutting and writing
    // the stretches.
    bool whole = true;
    std::exception_ptr failure;
    std::thread joiner([&] {
        try {
            while (Stretch* s = pool.Oldest()) {
                if (s->error) std::rethrow_exception(s->error);
                // Ctrl-C stops the writing at once, between two stretches
                // (whole lines), not after the stretches already made.
                if (stop.Requested()) {
                    whole = false;
                    break;
                }
                writer.Join(s->text, s->carry);
                const bool finished = s->finished;
                pool.DropOldest();
                if (!finished) {
                    whole = false;
                    break;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        pool.Stop();
    });
    Cutter cutter(results, least);
    U64 count = results.GetNumFrames();
    bool ended = false;
    while (!stop.Requested() && !pool.Stopped()) {
        cutter.ScanTo(count);
        std::optional<TranscriptStretch> stretch = cutter.Next(ended);
        if (!stretch) {
            if (ended) break;
            // Following the worker, the count waits for more, or says the
            // run has ended by saying nothing new.
            const U64 more = results.GetNumFrames();
            ended = more <= count;
            count = std::max(count, more);
            continue;
        }
        auto queued = std::make_unique<Stretch>();
        queued->range = *stretch;
        pool.Queue(std::move(queued), cutter.First());
        // At most a few stretches wait to be written.
        pool.WaitRoom(2 * static_cast<std::size_t>(threads));
    }
    pool.Close();
    joiner.join();
    if (failure) std::rethrow_exception(failure);
    const bool finished = whole && ended && !stop.Requested();
    walked = finished ? cutter.First() : 0;
    return finished;
}

} // namespace vornak
