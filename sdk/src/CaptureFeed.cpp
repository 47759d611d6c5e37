#include <chrono>

#include "host/Capture.h"

namespace sdkhost {

namespace {
// A worker waiting for data looks at its stop flag this often.
constexpr auto kStopPoll = std::chrono::milliseconds(20);
} // namespace

void CaptureFeed::Publish(Capture& capture, std::vector<TransitionList>& pending, U64 samples) {
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The worker's position is reported without the lock: the wait looks
        // again now and then.
        while (mPosition != nullptr && !mHungry && !mAbandoned.load() &&
               mExtent.samples > mPosition->load(std::memory_order_relaxed) + mAhead)
            mChanged.wait_for(lock, kStopPoll);
        mHungry = false;
        for (std::size_t i = 0; i < pending.size() && i < capture.lines.size(); ++i) {
            pending[i].ShrinkTail();
            capture.lines[i].transitions.Append(std::move(pending[i]));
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

void CaptureFeed::Finish(Capture& capture, U64 samples) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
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
    if (!(mExtent.complete || mExtent.samples > sample)) {
        // A worker at the end of what is there lets the reader go on.
        mHungry = true;
        mChanged.notify_all();
    }
    while (!(mExtent.complete || mExtent.samples > sample)) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        mChanged.wait_for(lock, kStopPoll);
    }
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
