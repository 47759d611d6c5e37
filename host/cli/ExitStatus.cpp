#include "host/cli/ExitStatus.h"

#include <new>

#include <host/AnalyzerHost.h>
#include <host/TransitionBudget.h>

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

} // namespace vornak
