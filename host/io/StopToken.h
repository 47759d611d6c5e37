// Whether the user asked the run to stop (Ctrl-C, or a SIGTERM or SIGHUP as
// a timeout, a closed terminal or a cancelled job sends). One token is made
// in main and passed down to whatever runs long; the writers look at it
// after every whole line, so each output ends on one.
#pragma once

#include <atomic>

namespace vornak {

class StopToken {
  public:
    virtual ~StopToken() = default;
    virtual bool Requested() const { return mRequested.load(std::memory_order_relaxed); }
    // `signal`: the signal that asked, SIGINT unless said otherwise.
    void Request(int signal = 2) {
        mSignal.store(signal, std::memory_order_relaxed);
        mRequested.store(true, std::memory_order_relaxed);
    }
    // The signal that asked for the stop (SIGINT for one not asked by a
    // signal), for the exit status: 128 + the signal, as a shell shows it.
    int Signal() const { return mSignal.load(std::memory_order_relaxed); }

    // While one of these lives, Ctrl-C raises the token instead of ending the
    // process: only code that looks at the token can stop cleanly. Scopes
    // may nest.
    class Watch {
      public:
        explicit Watch(const StopToken& token);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
    };

  private:
    std::atomic<bool> mRequested{false};
    std::atomic<int> mSignal{2};
};

// A token nothing raises, for runs that no user can interrupt (tests, and
// callers without a terminal's Ctrl-C).
const StopToken& NeverStop();

// Routes Ctrl-C, SIGTERM and SIGHUP to the token for the life of the
// process's main: raised while a Watch lives, the default (the end of the
// process) otherwise.
class InterruptHandler {
  public:
    explicit InterruptHandler(StopToken& token);
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;
};

} // namespace vornak
