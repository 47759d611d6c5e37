// Whether the user asked the run to stop (Ctrl-C). One token is made in main
// and passed down to whatever runs long; the writers look at it after every
// whole line, so each output ends on one.
#pragma once

#include <atomic>

namespace vornak {

class StopToken {
  public:
    virtual ~StopToken() = default;
    virtual bool Requested() const { return mRequested.load(std::memory_order_relaxed); }
    void Request() { mRequested.store(true, std::memory_order_relaxed); }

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
};

// A token nothing raises, for runs that no user can interrupt (tests, and
// callers without a terminal's Ctrl-C).
const StopToken& NeverStop();

// Routes Ctrl-C to the token for the life of the process's main: raised
// while a Watch lives, the default (the end of the process) otherwise.
class InterruptHandler {
  public:
    explicit InterruptHandler(StopToken& token);
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;
};

} // namespace vornak
