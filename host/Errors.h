// How the vornak command fails: an exit status and a message for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace vornak {

// Exit statuses, documented in --help and the README.
enum ExitStatus : int {
    kExitOk = 0,
    kExitWriteFailure = 1, // an output could not be written
    kExitBadInput = 2,     // bad input file, settings or usage
    kExitInterrupted = 130,
};

class CommandError : public std::runtime_error {
  public:
    CommandError(int status, const std::string& message) : std::runtime_error(message), mStatus(status) {}
    int Status() const { return mStatus; }

  private:
    int mStatus;
};

[[noreturn]] inline void BadInput(const std::string& message) { throw CommandError(kExitBadInput, message); }
[[noreturn]] inline void WriteFailure(const std::string& message) {
    throw CommandError(kExitWriteFailure, message);
}

} // namespace vornak
