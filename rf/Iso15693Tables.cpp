/*
 * Holds the tables behind the ISO 15693 decoder and the plain searches over them. A command row
 * does more than name a code: its layout, its kind of answer and its EOF mark steer how the
 * request and the frames after it are read. Vendor commands are found by maker and code together
 * and yield only a name. The flag rows stay local to the file and are handed out through the Rows
 * objects near its end.
 */
#include "rf/Iso15693Tables.h"

namespace rf::iso15693 {
namespace {

// The first row with a matching code wins, so codes must be unique; their order is free. Layout
// and answer have to fit together: a row that answers with Blocks or SecurityStatus needs a layout
// that stores the block range, or its answer is read as one block at number 0. The last column
// counts only when the request has the option flag: after 0x21 with that flag, silence is expected
// until the EOF.
const Command kCommands[] = {
    {0x01, "Inventory", Params::Inventory, Answer::Inventory, false},
    {0x02, "Stay Quiet", Params::None, Answer::Silent, false},
    {0x20, "Read Single Block", Params::Block, Answer::Blocks, false},
    {0x21, "Write Single Block", Params::BlockData, Answer::Status, true},
    {0x22, "Lock Block", Params::Block, Answer::Status, true},
    {0x23, "Read Multiple Blocks", Params::Blocks, Answer::Blocks, false},
    {0x24, "Write Multiple Blocks", Params::BlocksData, Answer::Status, true},
    {0x25, "Select", Params::None, Answer::Status, false},
    {0x26, "Reset to Ready", Params::None, Answer::Status, false},
    {0x27, "Write AFI", Params::Afi, Answer::Status, true},
    {0x28, "Lock AFI", Params::None, Answer::Status, true},
    {0x29, "Write DSFID", Params::Dsfid, Answer::Status, true},
    {0x2A, "Lock DSFID", Params::None, Answer::Status, true},
    {0x2B, "Get System Information", Params::None, Answer::SystemInfo, false},
    {0x2C, "Get Multiple Block Security Status", Params::Blocks, Answer::SecurityStatus, false},
    // ISO/IEC 15693-3:2019: two-byte block numbers, and the security commands.
    {0x30, "Extended Read Single Block", Params::ExtBlock, Answer::Blocks, false},
    {0x31, "Extended Write Single Block", Params::ExtBlockData, Answer::Status, true},
    {0x32, "Extended Lock Block", Params::ExtBlock, Answer::Status, true},
    {0x33, "Extended Read Multiple Blocks", Params::ExtBlocks, Answer::Blocks, false},
    {0x34, "Extended Write Multiple Blocks", Params::ExtBlocksData, Answer::Status, true},
    {0x35, "Authenticate", Params::Data, Answer::Data, false},
    {0x36, "Key Update", Params::Data, Answer::Data, true},
    {0x37, "Authenticate Communication", Params::Data, Answer::Data, false},
    {0x38, "Secure Communication", Params::Data, Answer::Data, false},
    {0x39, "Challenge", Params::Data, Answer::Silent, false},
    {0x3A, "Read Buffer", Params::None, Answer::Data, false},
    {0x3B, "Extended Get System Information", Params::InfoRequest, Answer::ExtSystemInfo, false},
    {0x3C, "Extended Get Multiple Block Security Status", Params::ExtBlocks, Answer::SecurityStatus, false},
    {0x3D, "Fast Extended Read Multiple Blocks", Params::ExtBlocks, Answer::Blocks, false},
};

// Codes in the gaps, such as 0x04, have no row and are worded by ErrorText as an unknown code.
// That differs from 0x0F, a code the tag itself sends for "unknown error".
const CodeName kErrors[] = {
    {0x01, "not supported"},         {0x02, "not recognized"},      {0x03, "option not supported"},
    {0x0F, "unknown error"},         {0x10, "block not available"}, {0x11, "already locked"},
    {0x12, "locked, cannot change"}, {0x13, "not programmed"},      {0x14, "not locked"},
};

// Has no layout or answer kind, unlike Command, so what these commands and their answers carry is
// shown as plain bytes.
struct VendorCommand {
    // The same numbering as the maker byte in a UID; both are turned into names by
    // ManufacturerName.
    std::uint8_t maker;
    // Unique only within one maker.
    std::uint8_t code;
    const char* name;
};

// Custom and proprietary commands by the maker code that follows them.
const VendorCommand kVendorCommands[] = {
    // NXP ICODE
    {0x04, 0xA0, "Inventory Read"},
    {0x04, 0xA1, "Fast Inventory Read"},
    {0x04, 0xA2, "Set EAS"},
    {0x04, 0xA3, "Reset EAS"},
    {0x04, 0xA4, "Lock EAS"},
    {0x04, 0xA5, "EAS Alarm"},
    {0x04, 0xA6, "Password Protect EAS/AFI"},
    {0x04, 0xA7, "Write EAS ID"},
    {0x04, 0xA8, "Read EPC"},
    {0x04, 0xAB, "Get NXP System Information"},
    {0x04, 0xB0, "Inventory Page Read"},
    {0x04, 0xB1, "Fast Inventory Page Read"},
    {0x04, 0xB2, "Get Random Number"},
    {0x04, 0xB3, "Set Password"},
    {0x04, 0xB4, "Write Password"},
    {0x04, 0xB5, "Lock Password"},
    {0x04, 0xB6, "Protect Page"},
    {0x04, 0xB7, "Lock Page Protection Condition"},
    {0x04, 0xB8, "Get Multiple Block Protection Status"},
    {0x04, 0xB9, "Destroy"},
    {0x04, 0xBA, "Enable Privacy"},
    {0x04, 0xBB, "64-bit Password Protection"},
    {0x04, 0xBC, "Stay Quiet Persistent"},
    {0x04, 0xBD, "Read Signature"},
    {0x04, 0xC0, "Read Config"},
    {0x04, 0xC1, "Write Config"},
    // Texas Instruments Tag-it HF-I
    {0x07, 0xA2, "Write 2 Blocks"},
    {0x07, 0xA3, "Lock 2 Blocks"},
    // STMicroelectronics ST25DV, M24LR
    {0x02, 0xA0, "Read Configuration"},
    {0x02, 0xA1, "Write Configuration"},
    {0x02, 0xA9, "Manage GPO"},
    {0x02, 0xAA, "Write Message"},
    {0x02, 0xAB, "Read Message Length"},
    {0x02, 0xAC, "Read Message"},
    {0x02, 0xAD, "Read Dynamic Configuration"},
    {0x02, 0xAE, "Write Dynamic Configuration"},
    {0x02, 0xB1, "Write Password"},
    {0x02, 0xB2, "Lock Sector"},
    {0x02, 0xB3, "Present Password"},
    {0x02, 0xC0, "Fast Read Single Block"},
    {0x02, 0xC3, "Fast Read Multiple Blocks"},
    {0x02, 0xC4, "Fast Extended Read Single Block"},
    {0x02, 0xC5, "Fast Extended Read Multiple Blocks"},
    {0x02, 0xCA, "Fast Write Message"},
    {0x02, 0xCB, "Fast Read Message Length"},
    {0x02, 0xCC, "Fast Read Message"},
    {0x02, 0xCD, "Fast Read Dynamic Configuration"},
    {0x02, 0xCE, "Fast Write Dynamic Configuration"},
    {0x02, 0xD1, "Inventory Initiated"},
    {0x02, 0xD2, "Initiate"},
    // EM Microelectronic
    {0x16, 0xA5, "Active EAS"},
    {0x16, 0xA7, "Write EAS ID"},
    {0x16, 0xB8, "Get Protection Status"},
    {0x16, 0xE4, "Login"},
};

// Bits 0x10, 0x20 and 0x40 are missing here on purpose of their double reading: RequestFlagsText
// adds them from one of the next two tables, depending on the inventory bit.
const FlagName kCommonFlagRows[] = {
    {0x01, "two subcarriers"},    {0x02, "high data rate"}, {0x04, "inventory"},
    {0x08, "protocol extension"}, {0x80, "RFU bit 7"},
};
// The slots bit 0x20 has no row because RequestFlagsText words both of its states; a row would
// name it twice.
const FlagName kInventoryFlagRows[] = {{kFlagAfi, "AFI"}, {kFlagOption, "option"}};
// Masks 0x10 and 0x20 are the ones that mean AFI and one slot in an inventory, so this table fits
// only requests without the inventory flag.
const FlagName kPlainFlagRows[] = {
    {kFlagSelect, "select"}, {kFlagAddress, "address"}, {kFlagOption, "option"}};
// Only the error bit changes how an answer is decoded; the extension bit is named and nothing
// more.
const FlagName kResponseFlagRows[] = {{kResponseError, "error"}, {0x08, "extension"}};
// The same four masks tell DecodeSystemInfo which optional fields are present, so a name here and
// the field read there must agree.
const FlagName kInfoFlagRows[] = {{kInfoDsfid, "DSFID"},
                                  {kInfoAfi, "AFI"},
                                  {kInfoMemory, "memory size"},
                                  {kInfoIcReference, "IC reference"}};
// The low four bits match the plain table. The upper four are named only for the extended command;
// in a plain answer they show in the hex value alone.
const FlagName kExtInfoFlagRows[] = {{kInfoDsfid, "DSFID"},
                                     {kInfoAfi, "AFI"},
                                     {kInfoMemory, "memory size"},
                                     {kInfoIcReference, "IC reference"},
                                     {0x10, "MOI"},
                                     {0x20, "command list"},
                                     {0x40, "CSI"},
                                     {0x80, "more flags"}};

} // namespace

// A const object at namespace scope is local to its file unless it was declared extern before.
// These can be used elsewhere only because the header with those declarations is included above.
const Rows<FlagName> kCommonFlags = RowsOf(kCommonFlagRows);
const Rows<FlagName> kInventoryFlags = RowsOf(kInventoryFlagRows);
const Rows<FlagName> kPlainFlags = RowsOf(kPlainFlagRows);
const Rows<FlagName> kResponseFlags = RowsOf(kResponseFlagRows);
const Rows<FlagName> kInfoFlags = RowsOf(kInfoFlagRows);
const Rows<FlagName> kExtInfoFlags = RowsOf(kExtInfoFlagRows);

// The result points into the static table, so it stays valid for the whole run and is not to be
// freed. A null result is ordinary: the decoder then checks whether the code lies in the vendor
// range.
const Command* FindCommand(std::uint8_t code) {
    for (const Command& command : kCommands)
        if (command.code == code) return &command;
    return nullptr;
}

// Both keys must match: 0xA5 is "EAS Alarm" for maker 0x04, "Active EAS" for maker 0x16, and has
// no name for maker 0x02.
const char* VendorCommandName(std::uint8_t maker, std::uint8_t code) {
    for (const VendorCommand& command : kVendorCommands)
        if (command.maker == maker && command.code == code) return command.name;
    return nullptr;
}

// Custom error codes are not in this table; ErrorText recognises them by their range.
const char* ErrorName(std::uint8_t code) { return FindName(kErrors, code); }

} // namespace rf::iso15693
