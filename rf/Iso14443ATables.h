// ISO14443A's codes: the activation's commands and answers, and those of
// Type 2 tags.
#pragma once

#include <cstdint>

#include "rf/DecodeSupport.h"

namespace rf::iso14443a {

constexpr unsigned kShortFrameBits = 7;
constexpr unsigned kAckNakBits = 4;

constexpr std::uint8_t kReqa = 0x26;
constexpr std::uint8_t kWupa = 0x52;
constexpr std::uint8_t kSelCl1 = 0x93;
constexpr std::uint8_t kSelCl2 = 0x95;
constexpr std::uint8_t kSelCl3 = 0x97;
constexpr std::uint8_t kNvbSelect = 0x70;
constexpr std::uint8_t kNvbStart = 0x20;
constexpr std::uint8_t kCascadeTag = 0x88;
constexpr std::size_t kUidClSize = 4; // the UID bytes of one cascade level, BCC aside
constexpr std::uint8_t kHlta = 0x50;
constexpr std::uint8_t kRats = 0xE0;
constexpr std::uint8_t kPpsMask = 0xF0;
constexpr std::uint8_t kPps = 0xD0;
constexpr std::uint8_t kPps1Present = 0x10;
constexpr std::uint8_t kRead = 0x30;
constexpr std::uint8_t kWrite = 0xA2;
constexpr std::size_t kReadSize = 16; // four 4-byte blocks
constexpr std::size_t kBlockSize = 4;
constexpr std::uint8_t kAck = 0x0A;

constexpr std::uint8_t kSakUidIncomplete = 0x04;
constexpr std::uint8_t kSakIso14443_4 = 0x20;
constexpr std::uint8_t kSakNfcDep = 0x40;

constexpr std::uint8_t kT0Ta = 0x10;
constexpr std::uint8_t kT0Tb = 0x20;
constexpr std::uint8_t kT0Tc = 0x40;

// Tag types known by their whole SAK.
extern const CodeName kSakTypes[11];
// What a 4-bit NAK says went wrong.
extern const CodeName kNakReasons[4];
// Type 2 and MIFARE commands decoded by name only, their parameters shown as bytes.
extern const CodeName kOtherCommands[7];
// The ATQA's UID size, bits 7-6.
extern const char* const kUidSizes[4];
extern const FlagName kT0Bytes[3];
extern const FlagName kTcFlags[2];

} // namespace rf::iso14443a
