// FeliCa's command codes and status flags. A response's code is its
// command's plus one.
#pragma once

#include <cstdint>

#include "rf/DecodeSupport.h"

namespace rf::felica {

constexpr std::size_t kIdSize = 8; // IDm, PMm
constexpr std::size_t kBlockSize = 16;
constexpr std::uint8_t kResponseBit = 0x01;
constexpr std::uint8_t kTwoByteBlockElement = 0x80;

// How the bytes after the code (and the IDm, for all but Polling) are laid out.
enum class Layout {
    Polling,       // system code, request code, time slot
    PollingAnswer, // IDm, PMm, request data
    Plain,         // IDm, anything else as data
    Nodes,         // IDm, count, 2-byte node codes or key versions
    Mode,          // IDm, mode
    Read,          // IDm, services, block list
    Write,         // IDm, services, block list, block data
    ReadAnswer,    // IDm, status flags, blocks
    Status,        // IDm, status flags
    SystemCodes    // IDm, count, 2-byte system codes
};

struct Command {
    std::uint8_t code; // the command's; its response has code + 1
    const char* name;
    Layout request;
    Layout response;
};

// nullptr for a code neither a command nor a response of the table has.
const Command* FindCommand(std::uint8_t code);

// What status flag 2 says went wrong; nullptr for codes outside the table.
const char* StatusName(std::uint8_t code);

extern const Rows<CodeName> kRequestCodes;

} // namespace rf::felica
