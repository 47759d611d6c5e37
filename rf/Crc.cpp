/*
 * Computes the CRCs bit by bit, without tables, and appends them to a frame or checks them at its
 * end. ComputeCrc picks the shift direction, start value and inversion, while HighByteFirst picks
 * the byte order. AppendCrc and HasValidCrc use both, so what one appends the other accepts.
 */
#include "rf/Crc.h"

namespace rf {
namespace {

constexpr std::uint16_t kReflectedPoly = 0x8408;
constexpr std::uint16_t kForwardPoly = 0x1021;

// Works low bit first, so the polynomial is 0x1021 with its bits mirrored. No input returns the
// start value.
std::uint16_t Reflected(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1U) ? (crc >> 1) ^ kReflectedPoly : crc >> 1);
    }
    return crc;
}

std::uint16_t Forward(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // High bit first: the byte enters the upper half, and the casts drop what is shifted past
        // 16 bits.
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000U) ? (crc << 1) ^ kForwardPoly : crc << 1);
    }
    return crc;
}

bool HighByteFirst(CrcKind kind) {
    switch (kind) {
    case CrcKind::A:
    case CrcKind::B:
        return false;
    case CrcKind::Felica:
        return true;
    }
    return false;
}

} // namespace

std::uint16_t ComputeCrc(CrcKind kind, const std::uint8_t* data, std::size_t size) {
    switch (kind) {
    case CrcKind::A:
        return Reflected(0x6363, data, size);
    case CrcKind::B:
        return static_cast<std::uint16_t>(~Reflected(0xFFFF, data, size));
    case CrcKind::Felica:
        return Forward(0x0000, data, size);
    }
    return 0;
}

std::uint16_t ComputeCrc(CrcKind kind, const std::vector<std::uint8_t>& bytes) {
    return ComputeCrc(kind, bytes.data(), bytes.size());
}

void AppendCrc(CrcKind kind, std::vector<std::uint8_t>& bytes) {
    // Computed before the first push_back, or the CRC would cover its own first byte.
    const std::uint16_t crc = ComputeCrc(kind, bytes);
    const auto low = static_cast<std::uint8_t>(crc & 0xFF);
    const auto high = static_cast<std::uint8_t>(crc >> 8);
    bytes.push_back(HighByteFirst(kind) ? high : low);
    bytes.push_back(HighByteFirst(kind) ? low : high);
}

bool HasValidCrc(CrcKind kind, const std::vector<std::uint8_t>& bytes) {
    // Keeps the unsigned subtraction below from wrapping. Exactly two bytes are compared with the
    // CRC of no data, 0x0000 for Felica.
    if (bytes.size() < 2) return false;
    const std::size_t size = bytes.size() - 2;
    const std::uint16_t crc = ComputeCrc(kind, bytes.data(), size);
    const std::uint8_t first = bytes[size];
    const std::uint8_t second = bytes[size + 1];
    const auto sent =
        static_cast<std::uint16_t>(HighByteFirst(kind) ? (first << 8) | second : (second << 8) | first);
    return sent == crc;
}

} // namespace rf
