// ISO14443A frames that read the same whatever came before them. Each fills
// the summary and fields from bytes the CRC was taken off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rf/DecodeSupport.h"

namespace rf::iso14443a {

// 1 to 3 for the SEL codes 0x93, 0x95, 0x97; 0 for other bytes.
unsigned CascadeLevel(std::uint8_t sel);

// A cascade level's 4 UID bytes and BCC: adds their fields and returns
// "UID 04 A2 3B 1C", or "CT UID 04 A2 3B" when the UID goes on at the next level.
std::string DescribeUidCl(const Bytes& uidAndBcc, unsigned level, Decoded& out, bool& bccOk);

void DecodeShortFrame(std::uint8_t code, Decoded& out);
void DecodeAckNak(std::uint8_t code, Decoded& out);
void DecodeAtqa(const Bytes& bytes, Decoded& out);
void DecodeSak(std::uint8_t sak, Decoded& out);
void DecodeRats(const Bytes& bytes, Decoded& out);
// What the rest of the exchange needs of an ATS.
struct AtsParts {
    std::optional<unsigned> fwi;
    Bytes historical;
};
AtsParts DecodeAts(const Bytes& bytes, Decoded& out);
void DecodePps(const Bytes& bytes, Decoded& out);

} // namespace rf::iso14443a
