// The bytes every transition list of the process holds, counted against a
// limit: a reader of a capture that changes more often than memory allows
// stops where the limit is reached, before it allocates, rather than when
// the machine has nothing left. Blocks freed (a list destroyed, a block the
// worker has passed) count no more, so a decoding whose memory stays flat
// never meets the limit however long its capture.
#pragma once

#include <stdexcept>

#include <SdkTypes.h>

namespace sdkhost {

class SDK_API TransitionBudgetExceeded : public std::runtime_error {
  public:
    TransitionBudgetExceeded(U64 limit, U64 held);
    U64 Limit() const { return mLimit; }
    // What was held when the block that would pass the limit was asked for.
    U64 Held() const { return mHeld; }

  private:
    U64 mLimit;
    U64 mHeld;
};

class SDK_API TransitionBudget {
  public:
    // 0: no limit (the default).
    static void SetLimit(U64 bytes);
    static U64 Limit();
    static U64 Held();
    // The most held at once so far.
    static U64 Peak();
    // Counts `bytes` more, or throws TransitionBudgetExceeded and counts
    // nothing when they would pass the limit. Any thread.
    static void Charge(U64 bytes);
    static void Refund(U64 bytes);
    // Whether more than half the limit is held: a reader that can wait for
    // what it holds to be freed waits then.
    static bool PastHalf();
};

} // namespace sdkhost
