// --from and --to (the part of a capture to decode) and --packets (the part
// of the outputs to keep).
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <SdkTypes.h>

namespace vornak {

struct RangeOptions {
    std::string from, to; // "" = the capture's start / end
    std::string packets;  // "A-B", "A" or "" = all

    void Add(CLI::App& command, bool withPackets);
    bool Restricts() const { return !from.empty() || !to.empty(); }
};

// A packet range "A-B" (or one packet "A"), inclusive; none for "".
struct PacketRange {
    U64 first = 0, last = ~U64{0};
    bool Holds(U64 packet) const { return packet >= first && packet <= last; }
};
std::optional<PacketRange> ParsePackets(const std::string& text);

} // namespace vornak
