// State an object keeps for each thread that uses it: a host may make text
// requests on several threads at once, each walking frames of its own, and
// a cache serves one walk. Owned by the object, freed with it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <SdkTypes.h>

template <class T> class PerThread {
  public:
    PerThread() : mSerial(NextSerial()) {}
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    // The calling thread's own; made on its first call. A thread that ended
    // leaves its state to the next one given its id, which is harmless for
    // a cache and bounds what is kept by the threads alive at once.
    T& Mine() {
        // The last object this thread asked, named by a serial that is never
        // reused, so that an object made later at the same address is never
        // taken for it.
        thread_local Last last;
        if (last.serial == mSerial) return *last.item;
        std::lock_guard<std::mutex> lock(mMutex);
        const std::thread::id me = std::this_thread::get_id();
        T* item = nullptr;
        for (const auto& [id, state] : mItems)
            if (id == me) item = state.get();
        if (item == nullptr) {
            mItems.emplace_back(me, std::make_unique<T>());
            item = mItems.back().second.get();
        }
        last = Last{mSerial, item};
        return *item;
    }

  private:
    struct Last {
        U64 serial = 0;
        T* item = nullptr;
    };
    static U64 NextSerial() {
        static std::atomic<U64> next{1};
        return next.fetch_add(1);
    }

    const U64 mSerial;
    std::mutex mMutex;
    std::vector<std::pair<std::thread::id, std::unique_ptr<T>>> mItems;
};
