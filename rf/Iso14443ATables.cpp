/*
 * Holds the constant name tables the ISO14443A decoders search or index.
 */
#include "rf/Iso14443ATables.h"

namespace rf::iso14443a {

// Matched by the whole byte. Values with bit 0x04 set are absent, as SakMeaning answers those
// before it looks here.
const CodeName kSakTypes[11] = {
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

const CodeName kNakReasons[4] = {
    {0x0, "invalid argument"},
    {0x1, "parity or CRC error"},
    {0x4, "not allowed or counter overflow"},
    {0x5, "write error"},
};

// Consulted after DecodeNative has tried HLTA, RATS, READ and WRITE by itself.
const CodeName kOtherCommands[7] = {
    {0x1B, "PWD_AUTH"},
    {0x39, "READ_CNT"},
    {0x3A, "FAST_READ"},
    {0x3C, "READ_SIG"},
    {0x60, "GET_VERSION or AUTH key A"},
    {0x61, "AUTH key B"},
    {0xA0, "COMPATIBILITY_WRITE"},
};

// Indexed by two ATQA bits, so all 4 entries are needed, the RFU one included.
const char* const kUidSizes[4] = {"single (4 bytes)", "double (7 bytes)", "triple (10 bytes)", "RFU"};

const FlagName kT0Bytes[3] = {{kT0Ta, "TA"}, {kT0Tb, "TB"}, {kT0Tc, "TC"}};
const FlagName kTcFlags[2] = {{0x02, "CID supported"}, {0x01, "NAD supported"}};

} // namespace rf::iso14443a
