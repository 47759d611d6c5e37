// The one place where the host's failures become the command's exit
// statuses, as --help and the README give them.
#pragma once

#include <exception>
#include <string>

#include "host/io/Errors.h"

namespace vornak {

enum ExitStatus : int {
    kExitOk = 0,
    kExitWriteFailure = 1, // an output could not be written
    kExitBadInput = 2,     // bad input file, settings or usage
    kExitOutOfMemory = 3,  // memory ran out
    kExitFindings = 4,     // check --fail-on: a finding of that severity or worse
    kExitInternal = 70,    // the host's own fault; nothing is committed
    kExitInterrupted = 130,
};

// Ends a command that ran to its end, every output written, with a status
// of its own (vornak check --fail-on).
struct CommandExit {
    int status;
};

int ExitStatusOf(Failure kind);
// Any exception: a failure by its kind, an SDK error (a plug-in that
// refuses) and a capture over the transition budget as bad input, memory
// that ran out as such, anything else as the host's own fault.
int ExitStatusOf(const std::exception& error);

// How a command that failed ends: its status and the message it prints
// (empty: nothing, as for a reader of standard output that went away).
// `command` names the command for a message with nothing closer to name
// ("vornak decode"); `stopSignal` is the signal that asked a stop, which an
// interrupted run ends with as a shell shows a death by it.
struct Ending {
    int status;
    std::string message;
};
Ending EndingOf(const std::exception& error, const std::string& command, int stopSignal);

} // namespace vornak
