// NFC-DEP (ISO/IEC 18092), the peer-to-peer protocol an NFC initiator and
// target speak over NFC-A (after a start byte) or NFC-F: ATR, PSL, DEP with
// its PFB, DSL and RLS.
#pragma once

#include "rf/DecodeSupport.h"

namespace rf::nfcdep {

constexpr std::uint8_t kRequest = 0xD4;  // CMD0 of what the initiator sends
constexpr std::uint8_t kResponse = 0xD5; // CMD0 of the target's answer

// Whether a PDU (from its CMD0 on) is NFC-DEP's.
bool IsPdu(const Bytes& pdu);

// Decodes a PDU from its CMD0 on (the length byte before it already
// checked); false, with `out` untouched, for bytes that are not one.
bool DecodePdu(const Bytes& pdu, Decoded& out);

} // namespace rf::nfcdep
