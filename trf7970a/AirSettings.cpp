#include "trf7970a/AirSettings.h"

#include "trf7970a/RegisterLayout.h"

namespace trf {
namespace {

using namespace trf_layout;

// ISO Control's bits 4-0 in RFID mode: the protocol of each range of codes.
struct RfidMode {
    S32 first, last;
    rf::Protocol protocol;
};
const RfidMode kRfidModes[] = {
    {0x00, 0x07, rf::Protocol::Iso15693},
    {0x08, 0x0B, rf::Protocol::Iso14443A},
    {0x0C, 0x0F, rf::Protocol::Iso14443B},
    {0x1A, 0x1B, rf::Protocol::Felica},
};

// The NFC rates: 106 kbps is NFC-A, 212 and 424 NFC-F.
const char* const kNfcRates[] = {"RFU rate", "106 kbps", "212 kbps", "424 kbps"};

// Carrier periods per byte of an answer at the lowest rate of each protocol,
// and the framing around the bytes (SOF, EOF, preamble).
struct Timing {
    rf::Protocol protocol;
    std::uint64_t perByte;
    std::uint64_t framing;
};
const Timing kTimings[] = {
    {rf::Protocol::Iso14443A, 9 * 128, 2 * 128},   // 8 bits and parity; start and end
    {rf::Protocol::Iso14443B, 10 * 128, 23 * 128}, // a start and stop bit; SOF and EOF
    {rf::Protocol::Iso15693, 8 * 2048, 2 * 3072},  // low rate, one subcarrier; SOF and EOF
    {rf::Protocol::Felica, 8 * 64, 64 * 64},       // 212 kbps; preamble and sync code
};

// How many times faster than kTimings the mode's rate is.
unsigned RateFactor(rf::Protocol protocol, S32 mode) {
    switch (protocol) {
    case rf::Protocol::Iso14443A:
    case rf::Protocol::Iso14443B:
        return 1U << (mode & 0x03);
    case rf::Protocol::Iso15693:
        return (mode & 0x02) ? 4 : 1; // the high data rate
    case rf::Protocol::Felica:
        return (mode & 0x01) ? 2 : 1; // 424 kbps
    case rf::Protocol::Unknown:
        break;
    }
    return 1;
}

AirSettings NfcSettings(U8 isoControl) {
    AirSettings air;
    air.nfc = true;
    const bool initiator = iso_control::kNfcInitiator.In(isoControl);
    air.role = initiator ? rf::Role::Reader : rf::Role::Tag;
    if (iso_control::kNfcCardEmulation.In(isoControl)) {
        const S32 type = iso_control::kNfcCardType.Of(isoControl);
        air.protocol = type == 0   ? rf::Protocol::Iso14443A
                       : type == 1 ? rf::Protocol::Iso14443B
                                   : rf::Protocol::Unknown;
        air.role = rf::Role::Tag;
        air.detail = std::string("card emulation, ") + (type == 0   ? "ISO14443A"
                                                        : type == 1 ? "ISO14443B"
                                                                    : "RFU");
        return air;
    }
    const S32 rate = iso_control::kNfcRate.Of(isoControl);
    air.protocol = rate == 1   ? rf::Protocol::Iso14443A
                   : rate >= 2 ? rf::Protocol::Felica
                               : rf::Protocol::Unknown;
    air.detail = std::string("NFC ") + (iso_control::kNfcActive.In(isoControl) ? "active " : "passive ") +
                 (initiator ? "initiator, " : "target, ") + kNfcRates[rate];
    return air;
}

} // namespace

AirSettings AirSettingsOf(U8 isoControl) {
    AirSettings air;
    air.chipChecksRxCrc = !iso_control::kNoRxCrc.In(isoControl);
    if (iso_control::kNfc.In(isoControl)) {
        AirSettings nfc = NfcSettings(isoControl);
        nfc.chipChecksRxCrc = air.chipChecksRxCrc;
        return nfc;
    }
    const S32 mode = iso_control::kMode.Of(isoControl);
    for (const RfidMode& row : kRfidModes)
        if (mode >= row.first && mode <= row.last) air.protocol = row.protocol;
    return air;
}

bool FourBitReceive(U8 specialFunction) {
    return special_function::kReceiveMode.Of(specialFunction) == special_function::kFourBitReceive;
}

std::uint64_t AnswerCarrierPeriods(U8 isoControl, std::size_t bytes) {
    const AirSettings air = AirSettingsOf(isoControl);
    const S32 mode =
        air.nfc ? (iso_control::kNfcRate.Of(isoControl) == 3 ? 1 : 0) : iso_control::kMode.Of(isoControl);
    for (const Timing& timing : kTimings)
        if (timing.protocol == air.protocol)
            return (timing.perByte * bytes + timing.framing) / RateFactor(air.protocol, mode);
    return 0;
}

} // namespace trf
