// The blocks of a pcapng file, little-endian: the section header, interface
// descriptions and enhanced packets with their options, as Wireshark and
// tshark read them.
#pragma once

#include <string>

#include <SdkTypes.h>

namespace vornak::pcapng {

// Packet flags: the direction as seen where the capture was made, and the
// link layer's CRC error.
constexpr U32 kInbound = 0x1;
constexpr U32 kOutbound = 0x2;
constexpr U32 kCrcError = 0x01000000;

// A section: the application that wrote it and a comment on the whole.
std::string SectionHeader(const std::string& application, const std::string& comment);

// An interface of a link type, its timestamps in nanoseconds.
std::string InterfaceDescription(U16 linkType, const std::string& name, const std::string& description);

struct Packet {
    U32 interface = 0; // the interfaces by their order in the section, from 0
    U64 nanoseconds = 0;
    std::string data;
    U32 flags = 0;
    std::string comment;
};

std::string EnhancedPacket(const Packet& packet);

// A sample's time in nanoseconds since the capture's first sample, exactly
// but for the rounding down of the last nanosecond.
U64 Nanoseconds(U64 sample, U32 rate);

} // namespace vornak::pcapng
