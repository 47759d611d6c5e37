/*
 * Keeps a process-wide count of the bytes held for transitions, with a limit and a peak. Charge
 * comes before an allocation and Refund after its release, with the same number of bytes. A limit
 * of 0 means no limit.
 */
#include "host/TransitionBudget.h"

#include <atomic>
#include <string>

namespace sdkhost {

namespace {
std::atomic<U64> gLimit{0};
std::atomic<U64> gHeld{0};
std::atomic<U64> gPeak{0};
} // namespace

TransitionBudgetExceeded::TransitionBudgetExceeded(U64 limit, U64 held)
    : std::runtime_error("the transitions held pass the memory budget of " + std::to_string(limit) +
                         " bytes"),
      mLimit(limit), mHeld(held) {}

void TransitionBudget::SetLimit(U64 bytes) { gLimit.store(bytes, std::memory_order_relaxed); }
U64 TransitionBudget::Limit() { return gLimit.load(std::memory_order_relaxed); }
U64 TransitionBudget::Held() { return gHeld.load(std::memory_order_relaxed); }
U64 TransitionBudget::Peak() { return gPeak.load(std::memory_order_relaxed); }

void TransitionBudget::Charge(U64 bytes) {
    // Adding first gives each thread its own before value, so two cannot pass on the same
    // remaining room. A refused charge is taken back before the throw.
    const U64 before = gHeld.fetch_add(bytes, std::memory_order_relaxed);
    const U64 limit = gLimit.load(std::memory_order_relaxed);
    if (limit != 0 && before + bytes > limit) {
        gHeld.fetch_sub(bytes, std::memory_order_relaxed);
        throw TransitionBudgetExceeded(limit, before);
    }
    U64 peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // one.
    while (before + bytes > peak &&
           !gPeak.compare_exchange_weak(peak, before + bytes, std::memory_order_relaxed)) {
    }
}

void TransitionBudget::Refund(U64 bytes) { gHeld.fetch_sub(bytes, std::memory_order_relaxed); }

bool TransitionBudget::PastHalf() {
    const U64 limit = Limit();
    return limit != 0 && Held() > limit / 2;
}

} // namespace sdkhost
