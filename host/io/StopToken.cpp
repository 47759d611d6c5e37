/*
 * Turns Ctrl-C into a request on a StopToken while at least one Watch lives, and into the end of
 * the process otherwise. The handler sees only gToken and gWatches, lock-free atomics that a
 * signal handler may read.
 */
#include "host/io/StopToken.h"

#include <csignal>

namespace vornak {

namespace {

std::atomic<StopToken*> gToken{nullptr};
std::atomic<int> gWatches{0};
static_assert(std::atomic<StopToken*>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read from a signal handler");

struct sigaction gPrevious {};

void OnInterrupt(int signal) {
    StopToken* token = gToken.load(std::memory_order_relaxed);
    if (token != nullptr && gWatches.load(std::memory_order_relaxed) > 0) {
        token->Request();
        return;
    }
    // Nobody would look: end as without a handler.
    std::signal(signal, SIG_DFL);
    // SIGINT is blocked while its handler runs, so the raised signal takes effect once this
    // returns.
    std::raise(signal);
}

} // namespace

const StopToken& NeverStop() {
    static const StopToken never;
    return never;
}

StopToken::Watch::Watch(const StopToken&) { gWatches.fetch_add(1, std::memory_order_relaxed); }

StopToken::Watch::~Watch() { gWatches.fetch_sub(1, std::memory_order_relaxed); }

InterruptHandler::InterruptHandler(StopToken& token) {
    gToken.store(&token, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Lets system calls that can be restarted go on after the handler, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &gPrevious);
}

InterruptHandler::~InterruptHandler() {
    // The old action goes back before the token is cleared.
    sigaction(SIGINT, &gPrevious, nullptr);
    gToken.store(nullptr, std::memory_order_relaxed);
}

} // namespace vornak
