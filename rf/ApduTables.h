// ISO/IEC 7816-4's codes as contactless cards use them: instructions,
// status words, well known application identifiers, and the native commands
// of MIFARE DESFire that travel wrapped in APDUs.
#pragma once

#include <cstdint>

#include "rf/DecodeSupport.h"

namespace rf::apdu {

constexpr std::uint8_t kSelect = 0xA4;
constexpr std::uint8_t kReadBinary = 0xB0;
constexpr std::uint8_t kUpdateBinary = 0xD6;
constexpr std::uint8_t kSelectByName = 0x04; // P1
constexpr std::uint8_t kSelectById = 0x00;   // P1: a file by its identifier
constexpr std::uint8_t kSelectEf = 0x02;     // P1: an EF under the current DF
constexpr std::uint8_t kShortFileId = 0x80;  // READ BINARY's P1: an SFI rather than an offset
constexpr std::uint8_t kDesfireClass = 0x90;

constexpr std::uint16_t kCapabilityFile = 0xE103; // the NDEF application's CC file
constexpr std::uint16_t kSuccess = 0x9000;

extern const Rows<CodeName> kInstructions;
extern const Rows<CodeName> kDesfireCommands;

// A status word's meaning: "file not found"; nullptr for none the tables know.
// Those with a count in SW2 (61XX, 6CXX, 63CX) are told by StatusText.
const char* StatusName(std::uint16_t sw);

struct Application {
    Bytes aid;
    const char* name;
};
extern const Rows<Application> kApplications;
// The NDEF Tag Application (versions 2 and 1).
bool IsNdefApplication(const Bytes& aid);

} // namespace rf::apdu
