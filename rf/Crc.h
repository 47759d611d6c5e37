// The 16-bit CRCs that close the frames of each protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rf {

enum class CrcKind {
    A,     // ISO14443A: reflected 0x8408 from 0x6363, sent low byte first
    B,     // ISO14443B and ISO15693: reflected 0x8408 from 0xFFFF, inverted, low byte first
    Felica // 0x1021 from 0x0000, over the length byte and payload, high byte first
};

std::uint16_t ComputeCrc(CrcKind kind, const std::uint8_t* data, std::size_t size);
std::uint16_t ComputeCrc(CrcKind kind, const std::vector<std::uint8_t>& bytes);

// Appends the CRC of the bytes in the order it goes over the air.
void AppendCrc(CrcKind kind, std::vector<std::uint8_t>& bytes);

// True when the last two bytes are the CRC of all those before them; false
// when there are fewer than two bytes.
bool HasValidCrc(CrcKind kind, const std::vector<std::uint8_t>& bytes);

} // namespace rf
