#include <algorithm>
#include <chrono>

#include "host/Capture.h"
#include "host/TransitionBudget.h"

namespace sdkhost {

namespace {
// A worker waiting for data looks at its stop flag this often.
constexpr auto kStopPoll = std::chrono::milliseconds(20);
} // namespace

void CaptureFeed::Publish(Capture& capture, std::vector<TransitionList>& pending, U64 samples) {
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The worker's position is reported without the lock: the wait looks
        // again now and then. Past half the transition budget the reader
        // waits for the worker to free what it has passed rather than read
        // on towards the limit. Whoever waits for more than is published
        // lets it go on whatever it holds, for as long as it waits: the
        // reader never waits on a thread that waits for the reader.
        auto ahead = [&] {
            const U64 position = mPosition->load(std::memory_order_relaxed);
            return mExtent.samples > position + mAhead ||
                   (mExtent.samples > position && TransitionBudget::PastHalf());
        };
        while (mPosition != nullptr && mWaiting == 0 && !mAbandoned.load() && ahead())
            mChanged.wait_for(lock, kStopPoll);
        for (std::size_t i = 0; i < pending.size() && i < capture.lines.size(); ++i) {
            if (!pending[i].empty())
                for (Tapped& t : mTaps) {
                    t.tap(i, pending[i], 0);
                    if (i < t.given.size()) t.given[i] += pending[i].size();
                }
            pending[i].ShrinkTail();
            TransitionList& line = capture.lines[i].transitions;
            line.Append(std::move(pending[i]));
            // A line the run never reads keeps only its last blocks.
            if (capture.releaseBehind && i < capture.unread.size() && capture.unread[i])
                line.ReleaseBlocksBefore(line.Blocks().size() - 1);
        }
        mExtent.started = true;
        if (samples > mExtent.samples) mExtent.samples = samples;
    }
    mChanged.notify_all();
}

void CaptureFeed::Expect(U64 samples) {
    std::lock_guard<std::mutex> lock(mMutex);
    mExtent.expected = samples;
}

std::size_t CaptureFeed::AddTap(Capture& capture, Tap tap) {
    std::lock_guard<std::mutex> lock(mMutex);
    mTaps.push_back({mNextTap++, std::move(tap), std::vector<U64>(capture.lines.size(), 0)});
    // A tap that fails on what is there already is not kept: whoever added
    // it goes without it, and the reader must not call it later.
    try {
        TapRest(capture, mTaps.back());
    } catch (...) {
        mTaps.pop_back();
        throw;
    }
    return mTaps.back().id;
}

void CaptureFeed::RemoveTap(std::size_t tap) {
    std::lock_guard<std::mutex> lock(mMutex);
    mTaps.erase(std::remove_if(mTaps.begin(), mTaps.end(), [tap](const Tapped& t) { return t.id == tap; }),
                mTaps.end());
}

// Under the lock: what the lines hold beyond what the tap was given.
void CaptureFeed::TapRest(Capture& capture, Tapped& tapped) {
    tapped.given.resize(capture.lines.size(), 0);
    for (std::size_t i = 0; i < capture.lines.size(); ++i) {
        const TransitionList& line = capture.lines[i].transitions;
        if (line.size() <= tapped.given[i]) continue;
        tapped.tap(i, line, tapped.given[i]);
        tapped.given[i] = line.size();
    }
}

void CaptureFeed::Finish(Capture& capture, U64 samples) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (Tapped& t : mTaps)
            TapRest(capture, t);
        capture.sampleCount = samples;
        mExtent.samples = samples;
        mExtent.complete = true;
        mExtent.started = true;
    }
    mChanged.notify_all();
}

void CaptureFeed::Fail(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFailure = message;
        mExtent.complete = true;
        mExtent.failed = true;
    }
    mChanged.notify_all();
}

CaptureFeed::Extent CaptureFeed::Now() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mExtent;
}

void CaptureFeed::Pace(const std::atomic<U64>* position, U64 ahead) {
    std::lock_guard<std::mutex> lock(mMutex);
    mPosition = position;
    mAhead = ahead;
}

void CaptureFeed::Unpace() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPosition = nullptr;
    }
    mChanged.notify_all();
}

CaptureFeed::Extent CaptureFeed::WaitBeyond(U64 sample, const std::atomic<bool>* stop) const {
    std::unique_lock<std::mutex> lock(mMutex);
    const auto there = [&] { return mExtent.complete || mExtent.samples > sample; };
    if (there()) return mExtent;
    // A reader held back by the pace goes on while anyone waits here.
    ++mWaiting;
    mChanged.notify_all();
    while (!there()) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        mChanged.wait_for(lock, kStopPoll);
    }
    --mWaiting;
    return mExtent;
}

CaptureFeed::Extent CaptureFeed::WaitStarted() const {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mExtent.started || mExtent.complete; });
    return mExtent;
}

void CaptureFeed::Abandon() { mAbandoned.store(true); }

std::string CaptureFeed::Failure() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailure;
}

} // namespace sdkhost
