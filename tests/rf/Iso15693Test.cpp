// ISO15693 frames, requests and the responses read in their light.
#include <gtest/gtest.h>

#include "RfCases.h"

namespace rftest {
namespace {

using rf::CrcStatus;
// Covers ISO15693 decoding in two tables, one for requests that stand alone and one for responses.
// A response carries no command code, so its rows first replay the request that gives the bytes
// their meaning. Both tables run through CheckCase, which starts a new dialogue per row so that no
// request leaks into the next. A last test drives a dialogue by hand to show that a forgotten
// request no longer explains a response.
constexpr rf::CrcKind kCrc = rf::CrcKind::B;

// A TI tag's UID as sent, low byte first: it reads E0 07 02 11 58 39 A7 6D.
const Bytes kUid = {0x6D, 0xA7, 0x39, 0x58, 0x11, 0x02, 0x07, 0xE0};
// The UID in reading order, the reverse of kUid. The two must be changed together, and the
// summaries in the tables spell the same digits out again.
const char* const kUidText = "E0 07 02 11 58 39 A7 6D (Texas Instruments)";

// Places the UID between the command code and the parameters. The flags are sent as given, so the
// caller must set the address bit 0x20 itself: Addressed(0x22, 0x20, {0x03}) gives 22 20, the
// eight UID bytes, then 03.
Bytes Addressed(std::uint8_t flags, std::uint8_t code, const Bytes& params) {
    return Join({{flags, code}, kUid, params});
}

// Response flags 0x00, DSFID 0x00, then the UID: ten bytes before any CRC. InventoryResponseShort
// stops after four of them.
Bytes InventoryAnswer() { return Join({{0x00, 0x00}, kUid}); }

// Info flags 0x0F announce all four optional fields, which follow the UID in fixed order: DSFID
// 0x01, AFI 0x02, memory size, IC reference 0x8B. The memory size bytes are sent one less than
// they mean, so 0x3F is 64 blocks and 0x03 is 4 bytes per block. Of the 15 bytes, a prefix of 12
// ends just after the AFI, which leaves the announced memory size missing.
Bytes SystemInfo() { return Join({{0x00, 0x0F}, kUid, {0x01, 0x02, 0x3F, 0x03, 0x8B}}); }

// 0x26 is 0x02 high data rate, 0x04 inventory and 0x20 one slot. The inventory bit changes what
// the upper bits mean: without it, 0x20 is the address flag, as in the 0x22 of the addressed rows,
// and 0x10 turns from AFI into select.
const Frame kInventory = Tx({0x26, 0x01, 0x00});

// Numbers of more than one byte go low byte first: a 12-bit mask takes two bytes, 34 02, and reads
// 02 34, and block 00 01 under the protocol extension is 256. Block counts are sent less one, so
// 04 03 reads blocks 4 to 7. Truncated rows keep the command's name where its code arrived and
// expect the raw bytes as a field. In TooShortForCrc both bytes are taken as flags and command,
// since no room is left for a CRC.
const Case kRequests[] = {
    {"InventoryOneSlot",
     {},
     WithCrc(kCrc, kInventory),
     "Inventory (1 slot)",
     CrcStatus::Ok,
     {{"flags", "0x26 (high data rate, inventory, 1 slot)"},
      {"command", "0x01 (Inventory)"},
      {"mask length", "0"}}},
    {"InventorySixteenSlotsAfiMask",
     {},
     Tx({0x16, 0x01, 0x07, 0x0C, 0x34, 0x02}),
     "Inventory (16 slots, AFI 0x07, mask 12 bits)",
     CrcStatus::Chip,
     {{"flags", "0x16 (high data rate, inventory, AFI, 16 slots)"}, {"afi", "0x07"}, {"mask", "02 34"}}},
    {"InventoryMaskTruncated",
     {},
     Tx({0x26, 0x01, 0x10, 0x34}),
     "Inventory (truncated)",
     CrcStatus::Chip,
     {{"bytes", "26 01 10 34"}}},
    {"ReadSingleBlockAddressed",
     {},
     WithCrc(kCrc, Tx(Addressed(0x22, 0x20, {0x03}))),
     "Read Single Block 3 (addressed E0 07 02 11 58 39 A7 6D)",
     CrcStatus::Ok,
     {{"flags", "0x22 (high data rate, address)"}, {"uid", kUidText}, {"block", "3"}}},
    {"ReadSingleBlockSelected",
     {},
     Tx({0x12, 0x20, 0x03}),
     "Read Single Block 3 (selected)",
     CrcStatus::Chip,
     {{"flags", "0x12 (high data rate, select)"}}},
    {"BlockNumberOfTwoBytesWithExtension",
     {},
     Tx({0x0A, 0x20, 0x00, 0x01}),
     "Read Single Block 256",
     CrcStatus::Chip,
     {{"flags", "0x0A (high data rate, protocol extension)"}}},
    {"ReadMultipleBlocks",
     {},
     Tx({0x02, 0x23, 0x04, 0x03}),
     "Read Multiple Blocks 4-7",
     CrcStatus::Chip,
     {{"block", "4"}, {"block count", "4"}}},
    {"WriteSingleBlockBadCrc",
     {},
     WithBadCrc(kCrc, Tx({0x02, 0x21, 0x03, 0xDE, 0xAD, 0xBE, 0xEF})),
     "Write Single Block 3",
     CrcStatus::Bad,
     {{"data", "DE AD BE EF"}}},
    {"WriteSingleBlockWithoutData",
     {},
     Tx({0x02, 0x21, 0x03}),
     "Write Single Block (truncated)",
     CrcStatus::Chip,
     {{"bytes", "02 21 03"}}},
    {"WriteAfi", {}, Tx({0x02, 0x27, 0x07}), "Write AFI 0x07", CrcStatus::Chip, {{"afi", "0x07"}}},
    {"StayQuietAddressed",
     {},
     Tx(Addressed(0x22, 0x02, {})),
     "Stay Quiet (addressed E0 07 02 11 58 39 A7 6D)",
     CrcStatus::Chip,
     {}},
    {"AddressedUidCutShort",
     {},
     Tx({0x22, 0x20, 0x6D, 0xA7, 0x39}),
     "Read Single Block (truncated)",
     CrcStatus::Chip,
     {{"bytes", "22 20 6D A7 39"}}},
    {"CustomCommandWithManufacturer",
     {},
     WithCrc(kCrc, Tx({0x02, 0xA2, 0x07, 0x11})),
     "Write 2 Blocks (Texas Instruments custom command 0xA2)",
     CrcStatus::Ok,
     {{"manufacturer", "0x07 (Texas Instruments)"}, {"parameters", "11"}}},
    // The manufacturer code comes before the UID.
    {"ProprietaryCommandAddressed",
     {},
     Tx({0x22, 0xE5, 0x04, 0x6D, 0xA7, 0x39, 0x58, 0x11, 0x02, 0x07, 0xE0}),
     "proprietary command 0xE5 (addressed E0 07 02 11 58 39 A7 6D)",
     CrcStatus::Chip,
     {{"manufacturer", "0x04 (NXP)"}}},
    {"CustomCommandWithoutManufacturer",
     {},
     Tx({0x02, 0xB0}),
     "custom command 0xB0 (truncated)",
     CrcStatus::Chip,
     {}},
    {"UnknownCommand",
     {},
     WithCrc(kCrc, Tx({0x02, 0x05, 0x44})),
     "unknown command 0x05",
     CrcStatus::Ok,
     {{"bytes", "02 05 44"}, {"command", "0x05"}}},
    {"OneByte", {}, Tx({0x02}), "request truncated", CrcStatus::Chip, {{"bytes", "02"}}},
    {"TooShortForCrc", {}, Raw(Tx({0x02, 0x2B})), "Get System Information", CrcStatus::None, {}},
};

// Has no option flag, so a good answer is the flags byte and then block data alone. The error rows
// reuse it, since an error answer reads the same whatever was asked.
const Frame kReadBlock3 = Tx({0x02, 0x20, 0x03});
// 0x42 adds the option flag 0x40 to the high data rate. The tag then puts a security status byte
// before the block's data, so in 00 01 11 22 33 44 the 01 means locked and is not data.
const Frame kReadBlock5Option = Tx({0x42, 0x20, 0x05});

// Block numbers in the expected text come from the request, as the response does not repeat them.
// The block size comes from dividing the data: 8 bytes for 2 blocks give 4 each, while 3 bytes do
// not divide and are shown whole. Flag bit 0x01 marks an error and is read before the request's
// own layout. A request with an unknown code leaves its answer as unexplained as no request at
// all.
const Case kResponses[] = {
    {"InventoryResponse",
     {kInventory},
     WithCrc(kCrc, Rx(InventoryAnswer())),
     "Inventory response: UID E0 07 02 11 58 39 A7 6D (Texas Instruments)",
     CrcStatus::Ok,
     {{"dsfid", "0x00"}, {"uid", kUidText}, {"flags", "0x00"}}},
    {"InventoryResponseBadCrc",
     {kInventory},
     WithBadCrc(kCrc, Rx(InventoryAnswer())),
     "Inventory response: UID E0 07 02 11 58 39 A7 6D (Texas Instruments)",
     CrcStatus::Bad,
     {}},
    {"InventoryResponseShort",
     {kInventory},
     Rx({0x00, 0x00, 0x6D, 0xA7}),
     "Inventory response (truncated)",
     CrcStatus::Chip,
     {{"bytes", "00 00 6D A7"}}},
    {"SingleBlock",
     {kReadBlock3},
     Rx({0x00, 0x11, 0x22, 0x33, 0x44}),
     "Block 3: 11 22 33 44",
     CrcStatus::Chip,
     {{"block 3", "11 22 33 44"}}},
    {"SingleBlockWithSecurityStatus",
     {kReadBlock5Option},
     Rx({0x00, 0x01, 0x11, 0x22, 0x33, 0x44}),
     "Block 5: 11 22 33 44 (locked)",
     CrcStatus::Chip,
     {{"security 5", "0x01 (locked)"}, {"block 5", "11 22 33 44"}}},
    {"MultipleBlocks",
     {Tx({0x02, 0x23, 0x00, 0x01})},
     Rx({0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44}),
     "Blocks 0-1: 2 x 4 bytes",
     CrcStatus::Chip,
     {{"block 0", "AA BB CC DD"}, {"block 1", "11 22 33 44"}}},
    {"MultipleBlocksUneven",
     {Tx({0x02, 0x23, 0x00, 0x01})},
     Rx({0x00, 0xAA, 0xBB, 0xCC}),
     "Blocks 0-1 data (3 bytes, not 2 blocks)",
     CrcStatus::Chip,
     {{"data", "AA BB CC"}}},
    {"ErrorByName",
     {kReadBlock3},
     WithCrc(kCrc, Rx({0x01, 0x10})),
     "error: block not available",
     CrcStatus::Ok,
     {{"flags", "0x01 (error)"}, {"error", "0x10 (block not available)"}}},
    {"CustomError", {kReadBlock3}, Rx({0x01, 0xA7}), "error: custom error 0xA7", CrcStatus::Chip, {}},
    {"UnlistedError", {kReadBlock3}, Rx({0x01, 0x55}), "error: unknown error code 0x55", CrcStatus::Chip, {}},
    {"ErrorWithoutCode", {kReadBlock3}, Rx({0x01}), "error (truncated)", CrcStatus::Chip, {}},
    {"SystemInformation",
     {Tx({0x02, 0x2B})},
     WithCrc(kCrc, Rx(SystemInfo())),
     "System information: UID E0 07 02 11 58 39 A7 6D (Texas Instruments), 64 blocks of 4 bytes",
     CrcStatus::Ok,
     {{"info flags", "0x0F (DSFID, AFI, memory size, IC reference)"},
      {"dsfid", "0x01"},
      {"afi", "0x02"},
      {"block count", "64"},
      {"block size", "4 bytes"},
      {"ic reference", "0x8B"}}},
    {"SystemInformationMissingFields",
     {Tx({0x02, 0x2B})},
     Rx(Prefix(SystemInfo(), 12)),
     "System information (truncated)",
     CrcStatus::Chip,
     {}},
    {"SecurityStatus",
     {Tx({0x02, 0x2C, 0x00, 0x02})},
     Rx({0x00, 0x00, 0x01, 0x00}),
     "Security status of blocks 0-2: 00 01 00",
     CrcStatus::Chip,
     {{"block 1", "0x01 (locked)"}}},
    {"WriteDone",
     {Tx({0x02, 0x21, 0x03, 0x01, 0x02, 0x03, 0x04})},
     Rx({0x00}),
     "Write Single Block ok",
     CrcStatus::Chip,
     {}},
    {"CustomCommandResponse",
     {Tx({0x02, 0xA2, 0x07})},
     Rx({0x00, 0x12}),
     "Write 2 Blocks (Texas Instruments custom command 0xA2) response",
     CrcStatus::Chip,
     {{"data", "12"}}},
    {"AnswerToStayQuiet",
     {Tx(Addressed(0x22, 0x02, {}))},
     Rx({0x00}),
     "unexpected response to Stay Quiet",
     CrcStatus::Chip,
     {}},
    {"NoRequestSeen",
     {},
     Rx({0x00, 0x12, 0x34}),
     "unknown response",
     CrcStatus::Chip,
     {{"bytes", "00 12 34"}}},
    {"AfterUnknownCommand", {Tx({0x02, 0x05})}, Rx({0x00, 0x12}), "unknown response", CrcStatus::Chip, {}},
    {"Empty", {kReadBlock3}, Raw(Rx({})), "response truncated", CrcStatus::None, {}},
};

class Iso15693Requests : public ::testing::TestWithParam<Case> {};
// A fixture apart from the requests, so that each table is bound to its own suite and can be
// filtered by name.
class Iso15693Responses : public ::testing::TestWithParam<Case> {};

TEST_P(Iso15693Requests, Decode) { CheckCase(rf::Protocol::Iso15693, GetParam()); }
TEST_P(Iso15693Responses, Decode) { CheckCase(rf::Protocol::Iso15693, GetParam()); }

// CaseName drops everything but letters and digits, and GoogleTest refuses duplicate names within
// one instantiation, so rows must still differ after that.
INSTANTIATE_TEST_SUITE_P(Table, Iso15693Requests, ::testing::ValuesIn(kRequests), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, Iso15693Responses, ::testing::ValuesIn(kResponses), CaseName);

// Written outside the tables because CheckCase keeps its dialogue to itself and leaves no place to
// call Forget between two frames.
TEST(Iso15693, ForgetDropsTheRequestInFlight) {
    auto dialogue = rf::MakeDialogue(rf::Protocol::Iso15693);
    DecodeFrame(*dialogue, kInventory);
    dialogue->Forget();
    // The same bytes read as an inventory response in the table. Here they must fall back to the
    // text of a response with no request before it, which shows that the request was dropped.
    EXPECT_EQ(DecodeFrame(*dialogue, Rx(InventoryAnswer())).summary, "unknown response");
}

} // namespace
} // namespace rftest
