// What the ISO Control and special function registers say of the air
// interface: the protocol, the transceiver's role, whether the chip checks
// the RX CRC or takes a 4-bit answer, and how long bytes take on the air.
#pragma once

#include <cstdint>
#include <string>

#include <SdkTypes.h>

#include "rf/RfProtocol.h"

namespace trf {

struct AirSettings {
    rf::Protocol protocol = rf::Protocol::Unknown;
    rf::Role role = rf::Role::Reader;
    bool nfc = false;            // NFC or card emulation rather than RFID
    bool chipChecksRxCrc = true; // the chip checks and strips the RX CRC
    std::string detail;          // "NFC passive target, 106 kbps" in NFC mode; empty in RFID mode
};

// ISO Control's reading.
AirSettings AirSettingsOf(U8 isoControl);

// Whether the special function register asks for a 4-bit answer (an ACK or NAK).
bool FourBitReceive(U8 specialFunction);

// About how long `bytes` bytes of an answer take on the air at the rate ISO
// Control sets, framing included, in carrier periods (13.56 MHz); 0 where
// the protocol is not known.
std::uint64_t AnswerCarrierPeriods(U8 isoControl, std::size_t bytes);

} // namespace trf
