#include "rf/RfProtocol.h"

#include <utility>

namespace rf {

const char* RoleName(Role role) {
    switch (role) {
    case Role::Reader:
        return "reader";
    case Role::Tag:
        return "tag";
    }
    return "reader";
}

Direction FromReader(Direction transceiver, Role role) {
    switch (role) {
    case Role::Reader:
        return transceiver;
    case Role::Tag:
        break;
    }
    switch (transceiver) {
    case Direction::Tx:
        return Direction::Rx;
    case Direction::Rx:
        break;
    }
    return Direction::Tx;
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

std::string FieldKey(const std::string& name) {
    std::string key;
    bool gap = false;
    for (char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!alnum) {
            gap = !key.empty();
            continue;
        }
        if (gap) key += '_';
        gap = false;
        key += c;
    }
    return key;
}

Field::Field(std::string label, std::string text)
    : key(FieldKey(label)), name(std::move(label)), value(std::move(text)) {}

Field::Field(std::string keyText, std::string label, std::string text)
    : key(std::move(keyText)), name(std::move(label)), value(std::move(text)) {}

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
