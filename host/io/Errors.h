// How the vornak command fails: an exit status and a message for the user.
#pragma once

#include <cerrno>
#include <cstring>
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
// A write that failed with `error`, named after `message`. A reader of a pipe
// that went away (`vornak decode X | head`) is a failure too, but a quiet
// one, as for other filters: the message is empty and nothing is printed.
[[noreturn]] inline void WriteFailure(const std::string& message, int error) {
    if (error == EPIPE) throw CommandError(kExitWriteFailure, "");
    throw CommandError(kExitWriteFailure, message + ": " + std::strerror(error));
}

} // namespace vornak
