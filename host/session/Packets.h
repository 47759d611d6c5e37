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

// The packet the results give a frame outside every packet.
constexpr U64 kNoPacket = ~U64{0};

// The one filter of --packets: whether an output keeps what belongs to
// `packet` (kNoPacket: to none), all being kept without a range.
inline bool Keeps(const std::optional<PacketRange>& packets, U64 packet) {
    return !packets || (packet != kNoPacket && packets->Holds(packet));
}
inline bool Keeps(const std::optional<PacketRange>& packets, const std::optional<U64>& packet) {
    return Keeps(packets, packet.value_or(kNoPacket));
}

} // namespace vornak
