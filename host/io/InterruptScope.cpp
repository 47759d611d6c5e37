/*
 * Turns Ctrl-C into a flag that is polled. The flag, the saved handler and the test countdown are
 * shared by the whole process, so scopes must not nest: an inner one would overwrite the handler
 * saved by the outer.
 */
#include "host/io/InterruptScope.h"

#include <csignal>

#include <atomic>

namespace vornak {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

struct sigaction gPrevious {};
unsigned long long gLooksUntilRequest = 0;

void OnInterrupt(int) { gInterrupted.store(true, std::memory_order_relaxed); }

} // namespace

InterruptScope::InterruptScope() {
    gInterrupted.store(false, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes resume where the system allows it, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &gPrevious);
}

InterruptScope::~InterruptScope() { sigaction(SIGINT, &gPrevious, nullptr); }

bool InterruptScope::Requested() {
    // After RequestAtLook(3) two looks count down to 1 and the third raises the flag; at 0 the
    // countdown is off.
    if (gLooksUntilRequest != 0 && --gLooksUntilRequest == 0)
        gInterrupted.store(true, std::memory_order_relaxed);
    return gInterrupted.load(std::memory_order_relaxed);
}

void InterruptScope::Request() { gInterrupted.store(true, std::memory_order_relaxed); }

void InterruptScope::RequestAtLook(unsigned long long n) { gLooksUntilRequest = n; }

} // namespace vornak
