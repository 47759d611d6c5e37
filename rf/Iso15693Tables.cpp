/*
 * Holds the lookup tables that drive the ISO15693 decoder. A command's entry names it and selects
 * both the parameter layout of its request and the form of its answer, so a command that fits
 * existing layouts needs just a new row. The flag tables pair a bit mask with a label, and the two
 * lookup functions turn a code into its entry or name.
 */
#include "rf/Iso15693Tables.h"

namespace rf::iso15693 {
namespace {

// Codes must be unique, as FindCommand stops at the first match. Entries from 0xA0 up would be
// pointless for responses, which the decoder treats as vendor answers before using the entry.
const Command kCommands[] = {
    {0x01, "Inventory", Params::Inventory, Answer::Inventory},
    {0x02, "Stay Quiet", Params::None, Answer::Silent},
    {0x20, "Read Single Block", Params::Block, Answer::Blocks},
    {0x21, "Write Single Block", Params::BlockData, Answer::Status},
    {0x22, "Lock Block", Params::Block, Answer::Status},
    {0x23, "Read Multiple Blocks", Params::Blocks, Answer::Blocks},
    {0x24, "Write Multiple Blocks", Params::BlocksData, Answer::Status},
    {0x25, "Select", Params::None, Answer::Status},
    {0x26, "Reset to Ready", Params::None, Answer::Status},
    {0x27, "Write AFI", Params::Afi, Answer::Status},
    {0x28, "Lock AFI", Params::None, Answer::Status},
    {0x29, "Write DSFID", Params::Dsfid, Answer::Status},
    {0x2A, "Lock DSFID", Params::None, Answer::Status},
    {0x2B, "Get System Information", Params::None, Answer::SystemInfo},
    {0x2C, "Get Multiple Block Security Status", Params::Blocks, Answer::SecurityStatus},
};

const CodeName kErrors[] = {
    {0x01, "not supported"},         {0x02, "not recognized"},      {0x03, "option not supported"},
    {0x0F, "unknown error"},         {0x10, "block not available"}, {0x11, "already locked"},
    {0x12, "locked, cannot change"}, {0x13, "not programmed"},      {0x14, "not locked"},
};

} // namespace

const FlagName kCommonFlags[5] = {
    {0x01, "two subcarriers"},    {0x02, "high data rate"}, {0x04, "inventory"},
    {0x08, "protocol extension"}, {0x80, "RFU bit 7"},
};
// This table and the next label the same bits differently: 0x10 is AFI here and select there. Only
// one of them may be applied to a flags byte, depending on the inventory flag.
const FlagName kInventoryFlags[2] = {{kFlagAfi, "AFI"}, {kFlagOption, "option"}};
const FlagName kPlainFlags[3] = {{kFlagSelect, "select"}, {kFlagAddress, "address"}, {kFlagOption, "option"}};
const FlagName kResponseFlags[2] = {{kResponseError, "error"}, {0x08, "extension"}};
// The order matches that of the optional fields in the answer.
const FlagName kInfoFlags[4] = {{kInfoDsfid, "DSFID"},
                                {kInfoAfi, "AFI"},
                                {kInfoMemory, "memory size"},
                                {kInfoIcReference, "IC reference"}};

// The pointer refers to the static table, so callers may keep it and must not free it.
const Command* FindCommand(std::uint8_t code) {
    for (const Command& command : kCommands)
        if (command.code == code) return &command;
    return nullptr;
}

const char* ErrorName(std::uint8_t code) { return FindName(kErrors, code); }

} // namespace rf::iso15693
