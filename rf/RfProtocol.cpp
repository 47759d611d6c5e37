/*
 * Gives protocols, CRC states and raw bytes the text form used for display, without keeping any
 * state.
 */
#include "rf/RfProtocol.h"

namespace rf {

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
    case Protocol::Unknown:
        return "unknown";
    case Protocol::Iso15693:
        return "ISO15693";
    case Protocol::Iso14443A:
        return "ISO14443A";
    case Protocol::Iso14443B:
        return "ISO14443B";
    case Protocol::Felica:
        return "FeliCa";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when one is added without a name.
    return "unknown";
}

const char* CrcStatusName(CrcStatus status) {
    switch (status) {
    case CrcStatus::Chip:
        return "chip";
    case CrcStatus::None:
        return "none";
    case CrcStatus::Ok:
        return "ok";
    case CrcStatus::Bad:
        return "bad";
    }
    return "none";
}

// Two uppercase digits per byte with single spaces between, so 0x0A 0xFF becomes "0A FF"; no bytes
// give an empty string.
std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t byte : bytes) {
        // Testing the text rather than an index puts a space before every byte except the first.
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

} // namespace rf
