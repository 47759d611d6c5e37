// The one thread an analyzer runs its worker on, run after run. A decode in
// parts starts hundreds of parts on a few helpers: a thread of their own
// for each would cost its start, its stack and the allocator's arena for
// it, time and again.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sdkhost {

class RunThread {
  public:
    RunThread() = default;
    // Ends the thread once its run has returned; from the thread itself (an
    // analyzer destroyed by its own worker) it is left to end alone.
    ~RunThread() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mChanged.notify_all();
        if (!mThread.joinable()) return;
        if (mThread.get_id() == std::this_thread::get_id())
            mThread.detach();
        else
            mThread.join();
    }
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    // Runs `run` on the thread, made at the first run. The run before has
    // returned (Join).
    void Start(std::function<void()> run) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRun = std::move(run);
            mBusy = true;
        }
        if (!mThread.joinable()) mThread = std::thread([this] { Loop(); });
        mChanged.notify_all();
    }

    // Waits until the run under way, if any, has returned.
    void Join() {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return !mBusy; });
    }

    // Whether the calling thread is this one.
    bool IsCurrent() const { return mThread.get_id() == std::this_thread::get_id(); }

  private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mChanged.wait(lock, [this] { return mQuit || mRun; });
            if (!mRun) return;
            std::function<void()> run = std::move(mRun);
            mRun = nullptr;
            lock.unlock();
            run();
            lock.lock();
            mBusy = false;
            mChanged.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::function<void()> mRun; // under mMutex
    bool mBusy = false;         // under mMutex: a run started has not returned
    bool mQuit = false;         // under mMutex
    std::thread mThread;
};

} // namespace sdkhost
