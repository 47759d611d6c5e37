#include "host/io/StopToken.h"

#include <csignal>
#include <iterator>

namespace vornak {

namespace {

std::atomic<StopToken*> gToken{nullptr};
std::atomic<int> gWatches{0};
static_assert(std::atomic<StopToken*>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read from a signal handler");

// A timeout or a cancelled job ends a run with SIGTERM, a closed terminal
// with SIGHUP: each stops it as Ctrl-C does, cleanly.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kStopSignals)]{};

void OnInterrupt(int signal) {
    StopToken* token = gToken.load(std::memory_order_relaxed);
    if (token != nullptr && gWatches.load(std::memory_order_relaxed) > 0) {
        token->Request(signal);
        return;
    }
    // Nobody would look: end as without a handler.
    std::signal(signal, SIG_DFL);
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
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &action, &gPrevious[i]);
}

InterruptHandler::~InterruptHandler() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    gToken.store(nullptr, std::memory_order_relaxed);
}

} // namespace vornak
