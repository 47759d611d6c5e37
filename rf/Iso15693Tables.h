// ISO15693's codes: request and response flags, commands, error codes.
#pragma once

#include <cstdint>

#include "rf/DecodeSupport.h"

namespace rf::iso15693 {

constexpr std::uint8_t kFlagInventory = 0x04;
constexpr std::uint8_t kFlagExtension = 0x08; // block numbers take two bytes
// Bits 4-7 read one way with the inventory flag, another without it.
constexpr std::uint8_t kFlagSelect = 0x10;
constexpr std::uint8_t kFlagAddress = 0x20;
constexpr std::uint8_t kFlagAfi = 0x10;
constexpr std::uint8_t kFlagOneSlot = 0x20;
constexpr std::uint8_t kFlagOption = 0x40;

constexpr std::uint8_t kResponseError = 0x01;

constexpr std::uint8_t kInventory = 0x01;
constexpr std::uint8_t kFirstCustom = 0xA0;
constexpr std::uint8_t kFirstProprietary = 0xE0;
constexpr std::uint8_t kFirstCustomError = 0xA0;
constexpr std::uint8_t kLastCustomError = 0xDF;

constexpr std::size_t kUidSize = 8;
constexpr std::uint8_t kUidTag = 0xE0; // the UID's top byte

constexpr std::uint8_t kBlockLocked = 0x01;

// What follows the command code (and the UID, when addressed).
enum class Params { None, Inventory, Block, BlockData, Blocks, BlocksData, Afi, Dsfid };
// What a tag answers when it has no error to report.
enum class Answer { Status, Silent, Inventory, Blocks, SystemInfo, SecurityStatus };

struct Command {
    std::uint8_t code;
    const char* name;
    Params params;
    Answer answer;
};

// nullptr for codes outside the table (the custom and proprietary ranges among them).
const Command* FindCommand(std::uint8_t code);

// Bits 0-3 and 7, read the same with or without inventory.
extern const FlagName kCommonFlags[5];
extern const FlagName kInventoryFlags[2]; // besides the slots bit
extern const FlagName kPlainFlags[3];
extern const FlagName kResponseFlags[2];
extern const FlagName kInfoFlags[4];

constexpr std::uint8_t kInfoDsfid = 0x01;
constexpr std::uint8_t kInfoAfi = 0x02;
constexpr std::uint8_t kInfoMemory = 0x04;
constexpr std::uint8_t kInfoIcReference = 0x08;

// The error code's meaning; nullptr outside the table.
const char* ErrorName(std::uint8_t code);

} // namespace rf::iso15693
