// FeliCa frames: each starts with a length byte that counts itself, and
// carries its own command code.
#include <gtest/gtest.h>

#include "RfCases.h"

namespace rftest {
namespace {

using rf::CrcStatus;
// Only the rows that append a CRC expect Ok or Bad. The plain rows carry none in their bytes and
// expect Chip.
constexpr rf::CrcKind kCrc = rf::CrcKind::Felica;

// The eight bytes that follow the code in every frame here except the Polling request and the
// unknown codes. This and the next constant must stay above the table, because objects at
// namespace scope are initialised in the order they are written.
const Bytes kIdm = {0x01, 0x2E, 0x3D, 0x4C, 0x5B, 0x6A, 0x79, 0x88};
const Bytes kPmm = {0x05, 0x31, 0x41, 0x4B, 0x5A, 0x8B, 0xFF, 0x00};

// The length byte put in front of the rest.
Bytes Framed(const Bytes& rest) { return Join({{static_cast<std::uint8_t>(rest.size() + 1)}, rest}); }

// The data of one block, 16 bytes of a single value.
Bytes Block(std::uint8_t fill) { return Bytes(16, fill); }

const Case kCases[] = {
    {"Polling",
     {},
     WithCrc(kCrc, Tx(Framed({0x00, 0xFF, 0xFF, 0x00, 0x03}))),
     "Polling (system code FFFF, 4 slots)",
     CrcStatus::Ok,
     {{"system code", "0xFFFF"}, {"request", "0x00 (none)"}, {"time slot", "0x03 (4 slots)"}}},
    {"PollingBadCrc",
     {},
     WithBadCrc(kCrc, Tx(Framed({0x00, 0x12, 0xFC, 0x01, 0x00}))),
     "Polling (system code 12FC, 1 slot)",
     CrcStatus::Bad,
     {{"request", "0x01 (system code)"}}},
    {"PollingTruncated", {}, Tx(Framed({0x00, 0xFF, 0xFF})), "Polling (truncated)", CrcStatus::Chip, {}},
    {"PollingResponse",
     {},
     WithCrc(kCrc, Rx(Framed(Join({{0x01}, kIdm, kPmm})))),
     "Polling response: IDm 01 2E 3D 4C 5B 6A 79 88",
     CrcStatus::Ok,
     {{"idm", "01 2E 3D 4C 5B 6A 79 88"}, {"pmm", "05 31 41 4B 5A 8B FF 00 (RC-S104)"}}},
    {"PollingResponseWithSystemCode",
     {},
     Rx(Framed(Join({{0x01}, kIdm, kPmm, {0x12, 0xFC}}))),
     "Polling response: IDm 01 2E 3D 4C 5B 6A 79 88",
     CrcStatus::Chip,
     {{"request data", "12 FC"}}},
    {"RequestService",
     {},
     Tx(Framed(Join({{0x02}, kIdm, {0x02, 0x09, 0x10, 0x0B, 0x10}}))),
     "Request Service (2 nodes)",
     CrcStatus::Chip,
     {{"nodes", "0x1009, 0x100B"}}},
    {"RequestServiceResponse",
     {},
     Rx(Framed(Join({{0x03}, kIdm, {0x01, 0xFF, 0xFF}}))),
     "Request Service response (1 node)",
     CrcStatus::Chip,
     {{"key versions", "0xFFFF"}}},
    {"RequestResponse",
     {},
     Rx(Framed(Join({{0x05}, kIdm, {0x00}}))),
     "Request Response response (mode 0)",
     CrcStatus::Chip,
     {}},
    {"ReadWithoutEncryption",
     {},
     Tx(Framed(Join({{0x06}, kIdm, {0x01, 0x0B, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0x01}}))),
     "Read Without Encryption (1 service, 2 blocks)",
     CrcStatus::Chip,
     {{"services", "0x000B"}, {"blocks", "0, 257"}}},
    {"ReadWithoutEncryptionResponse",
     {},
     WithCrc(kCrc, Rx(Framed(Join({{0x07}, kIdm, {0x00, 0x00, 0x01}, Block(0xAB)})))),
     "Read Without Encryption response: 1 block",
     CrcStatus::Ok,
     {{"status", "0x00 0x00"}, {"block 0", "AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB"}}},
    {"ReadWithoutEncryptionError",
     {},
     Rx(Framed(Join({{0x07}, kIdm, {0xFF, 0xA8}}))),
     "Read Without Encryption response: error 0xFF 0xA8 (illegal block number)",
     CrcStatus::Chip,
     {}},
    // The block count promises more data than the frame holds.
    {"ReadWithoutEncryptionResponseShort",
     {},
     Rx(Framed(Join({{0x07}, kIdm, {0x00, 0x00, 0x02}, Block(0xAB)}))),
     "Read Without Encryption response (truncated)",
     CrcStatus::Chip,
     {}},
    {"WriteWithoutEncryption",
     {},
     Tx(Framed(Join({{0x08}, kIdm, {0x01, 0x09, 0x00, 0x01, 0x80, 0x03}, Block(0x00)}))),
     "Write Without Encryption (1 service, 1 block)",
     CrcStatus::Chip,
     {{"blocks", "3"}}},
    {"WriteWithoutEncryptionMissingData",
     {},
     Tx(Framed(Join({{0x08}, kIdm, {0x01, 0x09, 0x00, 0x01, 0x80, 0x03}}))),
     "Write Without Encryption (truncated)",
     CrcStatus::Chip,
     {}},
    {"ServiceCountBeyondTheFrame",
     {},
     Tx(Framed(Join({{0x06}, kIdm, {0xFF, 0x0B}}))),
     "Read Without Encryption (truncated)",
     CrcStatus::Chip,
     {}},
    {"WriteResponse",
     {},
     Rx(Framed(Join({{0x09}, kIdm, {0x00, 0x00}}))),
     "Write Without Encryption response ok",
     CrcStatus::Chip,
     {}},
    {"RequestSystemCodeResponse",
     {},
     Rx(Framed(Join({{0x0D}, kIdm, {0x02, 0x12, 0xFC, 0x88, 0xB4}}))),
     "Request System Code response (2 systems)",
     CrcStatus::Chip,
     {{"system codes", "0x12FC, 0x88B4"}}},
    {"IdmTruncated",
     {},
     Tx(Framed({0x0C, 0x01, 0x2E})),
     "Request System Code (truncated)",
     CrcStatus::Chip,
     {}},
    {"LengthMismatch",
     {},
     Tx({0x07, 0x00, 0xFF, 0xFF, 0x00, 0x03}),
     "Polling (system code FFFF, 4 slots) (length 7, 6 bytes)",
     CrcStatus::Chip,
     {{"length", "7 (but 6 bytes)"}}},
    {"UnknownCommand",
     {},
     WithCrc(kCrc, Tx(Framed({0x54, 0x00}))),
     "unknown command 0x54",
     CrcStatus::Ok,
     {{"bytes", "03 54 00"}}},
    {"UnknownResponse", {}, Rx(Framed({0x55})), "unknown response 0x55", CrcStatus::Chip, {}},
    {"OneByte", {}, Tx({0x01}), "frame truncated", CrcStatus::Chip, {}},
};

// Holds nothing of its own; it ties the test body to the table.
class FelicaFrames : public ::testing::TestWithParam<Case> {};

// No row has frames before the one under test, because a FeliCa answer has its own code, such as
// 0x07 for the request 0x06, and can be named without its request.
TEST_P(FelicaFrames, Decode) { CheckCase(rf::Protocol::Felica, GetParam()); }

// Takes every row of the table, so a new row becomes a new test without further changes.
INSTANTIATE_TEST_SUITE_P(Table, FelicaFrames, ::testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace rftest
