// NDEF's codes: the record header's bits, the type name formats, the URI
// record's prefixes and a Smart Poster's actions.
#pragma once

#include <array>
#include <cstdint>

#include "rf/DecodeSupport.h"

namespace rf::ndef {

constexpr std::uint8_t kMessageBegin = 0x80;
constexpr std::uint8_t kMessageEnd = 0x40;
constexpr std::uint8_t kChunk = 0x20;
constexpr std::uint8_t kShortRecord = 0x10;
constexpr std::uint8_t kIdLength = 0x08;
constexpr std::uint8_t kTnfMask = 0x07;

enum class Tnf : std::uint8_t { Empty, WellKnown, Mime, AbsoluteUri, External, Unknown, Unchanged, Reserved };

// TLVs of Type 2 and Type 5 tags.
constexpr std::uint8_t kTlvNull = 0x00;
constexpr std::uint8_t kTlvNdef = 0x03;
constexpr std::uint8_t kTlvTerminator = 0xFE;
constexpr std::uint8_t kTlvLongLength = 0xFF;

// The URI record's prefix codes 0x00-0x23.
extern const std::array<const char*, 0x24> kUriPrefixes;
// A Smart Poster's action record.
extern const Rows<CodeName> kActions;

} // namespace rf::ndef
