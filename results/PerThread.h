// A cache an object keeps for each thread that uses it: a host may make text
// requests on several threads at once, each walking frames of its own, and
// a cache serves one walk. Each thread holds its own caches, so no two
// threads ever touch one; a thread keeps those of the few objects it used
// last (an object it comes back to after more starts afresh), and frees
// them when it ends.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <SdkTypes.h>

template <class T> class PerThread {
  public:
    PerThread() : mSerial(NextSerial()) {}
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    // The calling thread's own, made on its first call.
    T& Mine() const {
        // The objects are named by a serial never reused, so that one made
        // later at the same address is never given another's cache.
        thread_local std::vector<std::pair<U64, std::unique_ptr<T>>> caches; // the last used first
        if (!caches.empty() && caches.front().first == mSerial) return *caches.front().second;
        auto found =
            std::find_if(caches.begin(), caches.end(), [this](const auto& c) { return c.first == mSerial; });
        if (found == caches.end()) {
            if (caches.size() >= kMostObjects) caches.pop_back();
            caches.emplace_back(mSerial, std::make_unique<T>());
            found = caches.end() - 1;
        }
        std::rotate(caches.begin(), found, found + 1);
        return *caches.front().second;
    }

  private:
    static constexpr std::size_t kMostObjects = 8;
    static U64 NextSerial() {
        static std::atomic<U64> next{1};
        return next.fetch_add(1);
    }

    const U64 mSerial;
};
