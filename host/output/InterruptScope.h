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
    // What the handler does, for tests.
    static void Request();
};

} // namespace vornak
