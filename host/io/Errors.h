// How the host fails, by kind: input or usage it refuses, an output it
// cannot write, a stop the user asked for, memory that ran out. The command turns the kind into
// its exit status (host/cli/ExitStatus.h); nothing below it knows statuses.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vornak {

enum class Failure {
    BadInput,     // a bad input file, setting or usage, refused before any output is made
    WriteFailure, // an output could not be written
    Interrupted,  // Ctrl-C
    OutOfMemory,  // the machine (or a limit set on the process) had no memory left
    Internal,     // the host's own fault: an output came out short of what the run produced
};

class CommandError : public std::runtime_error {
  public:
    CommandError(Failure kind, const std::string& message) : std::runtime_error(message), mKind(kind) {}
    Failure Kind() const { return mKind; }

  private:
    Failure mKind;
};

[[noreturn]] inline void BadInput(const std::string& message) {
    throw CommandError(Failure::BadInput, message);
}
[[noreturn]] inline void WriteFailure(const std::string& message) {
    throw CommandError(Failure::WriteFailure, message);
}
// A write that failed with `error`, named after `message`. A reader of a pipe
// that went away (`vornak decode X | head`) is a failure too, but a quiet
// one, as for other filters: the message is empty and nothing is printed.
[[noreturn]] inline void WriteFailure(const std::string& message, int error) {
    if (error == EPIPE) throw CommandError(Failure::WriteFailure, "");
    throw CommandError(Failure::WriteFailure, message + ": " + std::strerror(error));
}
[[noreturn]] inline void Interrupted() { throw CommandError(Failure::Interrupted, "interrupted"); }
[[noreturn]] inline void InternalError(const std::string& message) {
    throw CommandError(Failure::Internal, "internal error: " + message);
}

} // namespace vornak
