// The chip's settings at a transmit, as far as the capture shows them: the
// RF field, the protocol and rate with the RX CRC, the modulator and the RX
// wait times. `vornak rf` shows it beside each transmit that changed it.
#pragma once

#include <optional>
#include <string>

#include <SdkTypes.h>

namespace diag {

// One register as the capture shows it: its value, or that ISO Control has
// replaced it by the protocol's preset (whose value the datasheet may give).
struct SettingSeen {
    std::optional<U8> value;
    bool preset = false;

    bool operator==(const SettingSeen& other) const { return value == other.value && preset == other.preset; }
};

struct TransmitState {
    std::optional<U8> chipStatus; // 0x00
    std::optional<U8> isoControl; // 0x01
    bool isoControlAssumed = false;
    SettingSeen modulator;      // 0x09
    SettingSeen noResponseWait; // 0x07
    SettingSeen rxWait;         // 0x08

    bool operator==(const TransmitState& other) const;
    bool operator!=(const TransmitState& other) const { return !(*this == other); }

    // RF field on, off or unknown; the chip in an RFID reader mode.
    std::optional<bool> RfOn() const;
    bool ReaderMode() const;
};

// "RF on (full power, 3 V); ISO Control 0x02: ISO15693 high bit rate, ...,
// RX CRC checked; modulator 0x01: OOK 100%, 13.56 MHz crystal; RX wait 293
// us (preset), no response after 755 us (preset)", unknown parts said so.
std::string Describe(const TransmitState& state);

} // namespace diag
