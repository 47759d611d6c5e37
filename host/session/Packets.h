// The packets an output keeps (--packets A-B): numbered from 0 as the frames
// and the CSV number them.
#pragma once

#include <optional>
#include <string>

#include <SdkTypes.h>

namespace vornak {

// A packet range "A-B" (or one packet "A"), inclusive.
struct PacketRange {
    U64 first = 0, last = ~U64{0};
    bool Holds(U64 packet) const { return packet >= first && packet <= last; }
};

// None for ""; throws CommandError (refused input) for text that is no range.
std::optional<PacketRange> ParsePackets(const std::string& text);

} // namespace vornak
