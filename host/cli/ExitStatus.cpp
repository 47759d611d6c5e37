#include "host/cli/ExitStatus.h"

#include <host/AnalyzerHost.h>

namespace vornak {

int ExitStatusOf(Failure kind) {
    switch (kind) {
    case Failure::BadInput:
        return kExitBadInput;
    case Failure::WriteFailure:
        return kExitWriteFailure;
    case Failure::Interrupted:
        return kExitInterrupted;
    }
    return kExitWriteFailure;
}

int ExitStatusOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const CommandError*>(&error)) return ExitStatusOf(failure->Kind());
    if (dynamic_cast<const sdkhost::HostError*>(&error) != nullptr) return kExitBadInput;
    return kExitWriteFailure;
}

} // namespace vornak
