#include "rf/Iso14443ATables.h"

namespace rf::iso14443a {
namespace {

const CodeName kSakTypeRows[] = {
    {0x00, "Type 2 tag, MIFARE Ultralight or NTAG"},
    {0x08, "MIFARE Classic 1K"},
    {0x09, "MIFARE Mini"},
    {0x10, "MIFARE Plus 2K"},
    {0x11, "MIFARE Plus 4K"},
    {0x18, "MIFARE Classic 4K"},
    {0x20, "ISO14443-4 compliant"},
    {0x28, "ISO14443-4 compliant, MIFARE Classic 1K"},
    {0x38, "ISO14443-4 compliant, MIFARE Classic 4K"},
    {0x40, "NFC-DEP"},
    {0x60, "ISO14443-4 compliant, NFC-DEP"},
};

// The 4-bit NAK codes of Type 2 tags (NTAG21x, Ultralight EV1).
const CodeName kNakReasonRows[] = {
    {0x0, "invalid argument"},
    {0x1, "parity or CRC error"},
    {0x4, "authentication counter overflow"},
    {0x5, "EEPROM write error"},
};

const CodeName kOtherCommandRows[] = {
    {0x1A, "AUTHENTICATE (Ultralight C)"},
    {0x1B, "PWD_AUTH"},
    {0x39, "READ_CNT"},
    {0x3C, "READ_SIG"},
    {0x3E, "CHECK_TEARING_EVENT"},
    {0x4B, "VCSL"},
    {0x60, "AUTH key A"},
    {0x61, "AUTH key B"},
    {0xA0, "COMPATIBILITY_WRITE"},
    {0xA5, "INCR_CNT"},
    {0xAF, "AUTHENTICATE part 2 (Ultralight C)"},
};

const FlagName kT0ByteRows[] = {{kT0Ta, "TA"}, {kT0Tb, "TB"}, {kT0Tc, "TC"}};
const FlagName kTcFlagRows[] = {{0x02, "CID supported"}, {0x01, "NAD supported"}};

} // namespace

const Rows<CodeName> kSakTypes = RowsOf(kSakTypeRows);
const Rows<CodeName> kNakReasons = RowsOf(kNakReasonRows);
const Rows<CodeName> kOtherCommands = RowsOf(kOtherCommandRows);
const std::array<const char*, 4> kUidSizes = {"single (4 bytes)", "double (7 bytes)", "triple (10 bytes)",
                                              "RFU"};
const Rows<FlagName> kT0Bytes = RowsOf(kT0ByteRows);
const Rows<FlagName> kTcFlags = RowsOf(kTcFlagRows);

} // namespace rf::iso14443a
