#include "host/cli/ExitStatus.h"

#include <csignal>
#include <new>

#include <host/AnalyzerHost.h>
#include <host/TransitionBudget.h>

#include "host/io/Text.h"

namespace vornak {

int ExitStatusOf(Failure kind) {
    switch (kind) {
    case Failure::BadInput:
        return kExitBadInput;
    case Failure::WriteFailure:
        return kExitWriteFailure;
    case Failure::Interrupted:
        return kExitInterrupted;
    case Failure::OutOfMemory:
        return kExitOutOfMemory;
    case Failure::Internal:
        return kExitInternal;
    }
    return kExitWriteFailure;
}

int ExitStatusOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const CommandError*>(&error)) return ExitStatusOf(failure->Kind());
    if (dynamic_cast<const sdkhost::HostError*>(&error) != nullptr) return kExitBadInput;
    if (dynamic_cast<const sdkhost::TransitionBudgetExceeded*>(&error) != nullptr) return kExitBadInput;
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return kExitOutOfMemory;
    return kExitInternal;
}

namespace {

std::string StoppedBy(int signal) {
    switch (signal) {
    case SIGTERM:
        return "terminated (SIGTERM)";
    case SIGHUP:
        return "hung up (SIGHUP)";
    }
    return "interrupted";
}

} // namespace

Ending EndingOf(const std::exception& error, const std::string& command, int stopSignal) {
    if (const auto* failure = dynamic_cast<const CommandError*>(&error)) {
        // As a shell shows a death by that signal, but the run ended
        // cleanly: staging files removed, targets untouched.
        if (failure->Kind() == Failure::Interrupted) return {128 + stopSignal, StoppedBy(stopSignal)};
        return {ExitStatusOf(failure->Kind()), failure->what()};
    }
    if (const auto* budget = dynamic_cast<const sdkhost::TransitionBudgetExceeded*>(&error))
        // The readers tell it with the file's figures; this is a copy or a
        // part of a capture already read that would pass the budget.
        return {kExitBadInput, "the capture's transitions need more than the memory budget of " +
                                   SizeText(budget->Limit()) + " (--max-memory SIZE changes it)"};
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return {kExitOutOfMemory, "out of memory while running '" + command + "'"};
    const int status = ExitStatusOf(error);
    // Nothing below knew what this was: the host's own fault, never a
    // success nor a failure of the user's files.
    return {status, status == kExitInternal ? std::string("internal error: ") + error.what() : error.what()};
}

} // namespace vornak
