// Ctrl-C while the outputs are written: the handler only raises a flag that
// the writers poll, so every output ends on a whole line.
#pragma once

namespace vornak {

class InterruptScope {
  public:
    // Installs the handler and clears the flag; the previous handler comes
    // back when the scope ends.
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    static bool Requested();
    // What the handler does; also for callers that stop on other grounds.
    static void Request();
    // For tests of the cancel paths: the n-th look at the flag from now on
    // finds it raised, as if Ctrl-C had come just then (0: never).
    static void RequestAtLook(unsigned long long n);
};

} // namespace vornak
