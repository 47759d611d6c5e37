// A stop token for the cancel paths: the n-th look at it finds a stop asked,
// as if Ctrl-C had come just then. Threads may look at it at once.
#pragma once

#include <atomic>

#include "host/io/StopToken.h"

namespace testsupport {

class StopAtLook : public vornak::StopToken {
  public:
    explicit StopAtLook(unsigned long long look) : mLooksLeft(look) {}
    bool Requested() const override {
        if (mStopped.load()) return true;
        unsigned long long left = mLooksLeft.load();
        while (left != 0 && !mLooksLeft.compare_exchange_weak(left, left - 1)) {
        }
        // The look that took the last one left finds the stop, and every look after it.
        if (left == 1) mStopped.store(true);
        return mStopped.load();
    }

  private:
    mutable std::atomic<unsigned long long> mLooksLeft;
    mutable std::atomic<bool> mStopped{false};
};

} // namespace testsupport
