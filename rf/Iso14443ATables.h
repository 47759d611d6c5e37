// ISO14443A's codes: the activation's commands and answers, and those of
// Type 2 tags.
#pragma once

#include <array>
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
constexpr std::size_t kUidClSize = 4;   // the UID bytes of one cascade level, BCC aside
constexpr unsigned kNvbHeaderBytes = 2; // SEL and NVB, counted by the NVB and the collision position
constexpr std::uint8_t kHlta = 0x50;
constexpr std::uint8_t kRats = 0xE0;
constexpr std::uint8_t kPpsMask = 0xF0;
constexpr std::uint8_t kPps = 0xD0;
constexpr std::uint8_t kPps1Present = 0x10;
constexpr std::uint8_t kRead = 0x30;
constexpr std::uint8_t kFastRead = 0x3A;
constexpr std::uint8_t kWrite = 0xA2;
constexpr std::uint8_t kGetVersion = 0x60; // alone; with a block number it is AUTH key A
constexpr std::size_t kVersionSize = 8;
constexpr std::size_t kReadSize = 16; // four 4-byte blocks
constexpr std::size_t kBlockSize = 4;
constexpr unsigned kCapabilityPage = 3; // a Type 2 tag's capability container
constexpr std::uint8_t kAck = 0x0A;
// NFC-DEP at 106 kbps: a start byte, then the length and the PDU.
constexpr std::uint8_t kNfcDepStart = 0xF0;

constexpr std::uint8_t kSakUidIncomplete = 0x04;
constexpr std::uint8_t kSakIso14443_4 = 0x20;
constexpr std::uint8_t kSakNfcDep = 0x40;

constexpr std::uint8_t kT0Ta = 0x10;
constexpr std::uint8_t kT0Tb = 0x20;
constexpr std::uint8_t kT0Tc = 0x40;

// Tag types known by their whole SAK.
extern const Rows<CodeName> kSakTypes;
// What a 4-bit NAK says went wrong.
extern const Rows<CodeName> kNakReasons;
// Type 2 and MIFARE commands decoded by name only, their parameters shown as bytes.
extern const Rows<CodeName> kOtherCommands;
// The ATQA's UID size, bits 7-6.
extern const std::array<const char*, 4> kUidSizes;
extern const Rows<FlagName> kT0Bytes;
extern const Rows<FlagName> kTcFlags;

} // namespace rf::iso14443a
