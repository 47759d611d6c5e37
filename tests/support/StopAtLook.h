// A stop token for the cancel paths: the n-th look at it finds a stop asked,
// as if Ctrl-C had come just then.
#pragma once

#include "host/io/StopToken.h"

namespace testsupport {

class StopAtLook : public vornak::StopToken {
  public:
    explicit StopAtLook(unsigned long long look) : mLooksLeft(look) {}
    bool Requested() const override {
        if (mLooksLeft != 0 && --mLooksLeft == 0) mStopped = true;
        return mStopped;
    }

  private:
    mutable unsigned long long mLooksLeft;
    mutable bool mStopped = false;
};

} // namespace testsupport
