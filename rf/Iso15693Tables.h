// ISO15693's codes: request and response flags, commands (those of
// ISO/IEC 15693-3:2019's extended set among them), error codes, and the
// custom commands of the tag makers.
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
constexpr unsigned kSlots = 16;

constexpr std::size_t kUidSize = 8;
constexpr std::uint8_t kUidTag = 0xE0; // the UID's top byte

constexpr std::uint8_t kBlockLocked = 0x01;

// What follows the command code (and the UID, when addressed). The Ext
// forms number blocks with two bytes whatever the flags say.
enum class Params {
    None,
    Inventory,
    Block,
    BlockData,
    Blocks,
    BlocksData,
    Afi,
    Dsfid,
    ExtBlock,
    ExtBlockData,
    ExtBlocks,
    ExtBlocksData,
    InfoRequest, // one byte saying which information is asked for
    Data         // the rest shown as data
};
// What a tag answers when it has no error to report.
enum class Answer { Status, Silent, Inventory, Blocks, SystemInfo, ExtSystemInfo, SecurityStatus, Data };

struct Command {
    std::uint8_t code;
    const char* name;
    Params params;
    Answer answer;
    // With the option flag the tag answers only after the reader's EOF
    // (writes and locks).
    bool answersAfterEof;
};

// nullptr for codes outside the table (the custom and proprietary ranges among them).
const Command* FindCommand(std::uint8_t code);

// A maker's custom or proprietary command by name; nullptr when the table has none.
const char* VendorCommandName(std::uint8_t maker, std::uint8_t code);

// Bits 0-3 and 7, read the same with or without inventory.
extern const Rows<FlagName> kCommonFlags;
extern const Rows<FlagName> kInventoryFlags; // besides the slots bit
extern const Rows<FlagName> kPlainFlags;
extern const Rows<FlagName> kResponseFlags;
extern const Rows<FlagName> kInfoFlags;
extern const Rows<FlagName> kExtInfoFlags;

constexpr std::uint8_t kInfoDsfid = 0x01;
constexpr std::uint8_t kInfoAfi = 0x02;
constexpr std::uint8_t kInfoMemory = 0x04;
constexpr std::uint8_t kInfoIcReference = 0x08;

// The error code's meaning; nullptr outside the table.
const char* ErrorName(std::uint8_t code);

} // namespace rf::iso15693
