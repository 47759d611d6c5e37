// --from and --to (the part of a capture to decode) and --packets (the part
// of the outputs to keep).
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <SdkTypes.h>

#include "host/session/DecodeSession.h"
#include "host/session/Packets.h"

namespace vornak {

struct RangeOptions {
    std::string from, to; // "" = the capture's start / end
    std::string packets;  // "A-B", "A" or "" = all

    void Add(CLI::App& command, bool withPackets);
    bool Restricts() const { return !from.empty() || !to.empty(); }
};

// Keeps only the part of the session's capture that --from and --to give,
// their times from `trigger` (else the capture's own).
void ApplyRange(DecodeSession& session, const RangeOptions& range, std::optional<U64> trigger);

} // namespace vornak
