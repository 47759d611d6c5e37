#include "rf/TagTables.h"

namespace rf::tags {
namespace {

struct AtqaSakRow {
    std::uint16_t atqa;
    std::uint16_t atqaMask; // 0: any ATQA
    std::uint8_t sak;
    const char* name;
};

// NXP's identification table (AN10833), the exact rows first.
const AtqaSakRow kAtqaSak[] = {
    {0x0044, 0xFFFF, 0x00, "NXP MIFARE Ultralight or NTAG (Type 2)"},
    {0x0004, 0xFFFF, 0x08, "NXP MIFARE Classic 1K"},
    {0x0044, 0xFFFF, 0x08, "NXP MIFARE Classic 1K (7-byte UID)"},
    {0x0004, 0xFFFF, 0x09, "NXP MIFARE Mini"},
    {0x0002, 0xFFFF, 0x18, "NXP MIFARE Classic 4K"},
    {0x0042, 0xFFFF, 0x18, "NXP MIFARE Classic 4K (7-byte UID)"},
    {0x0004, 0xFFBF, 0x10, "NXP MIFARE Plus 2K (security level 2)"},
    {0x0002, 0xFFBF, 0x11, "NXP MIFARE Plus 4K (security level 2)"},
    {0x0344, 0xFFFF, 0x20, "NXP MIFARE DESFire or NTAG 4xx DNA"},
    {0x0004, 0xFFBF, 0x20, "NXP MIFARE Plus (security level 3) or another ISO14443-4 tag"},
    {0x0000, 0x0000, 0x00, "Type 2 tag"},
    {0x0000, 0x0000, 0x28, "NXP SmartMX with MIFARE Classic 1K"},
    {0x0000, 0x0000, 0x38, "NXP SmartMX with MIFARE Classic 4K"},
    {0x0000, 0x0000, 0x20, "ISO14443-4 tag"},
    {0x0000, 0x0000, 0x40, "NFC-DEP target (peer to peer)"},
    {0x0000, 0x0000, 0x60, "ISO14443-4 tag and NFC-DEP target"},
};

struct VersionRow {
    std::uint8_t type, subtype, major, minor, storage;
    const char* name;
};

// GET_VERSION answers of NXP's Type 2 products: vendor 0x04, then product
// type, subtype, major and minor version and storage size.
const VersionRow kVersions[] = {
    {0x03, 0x01, 0x01, 0x00, 0x0B, "MIFARE Ultralight EV1 (MF0UL11)"},
    {0x03, 0x02, 0x01, 0x00, 0x0B, "MIFARE Ultralight EV1 (MF0ULH11)"},
    {0x03, 0x01, 0x01, 0x00, 0x0E, "MIFARE Ultralight EV1 (MF0UL21)"},
    {0x03, 0x02, 0x01, 0x00, 0x0E, "MIFARE Ultralight EV1 (MF0ULH21)"},
    {0x04, 0x01, 0x01, 0x00, 0x0B, "NTAG210"},
    {0x04, 0x01, 0x01, 0x00, 0x0E, "NTAG212"},
    {0x04, 0x02, 0x01, 0x00, 0x0F, "NTAG213"},
    {0x04, 0x02, 0x01, 0x00, 0x11, "NTAG215"},
    {0x04, 0x02, 0x01, 0x00, 0x13, "NTAG216"},
    {0x04, 0x04, 0x01, 0x00, 0x0F, "NTAG213F"},
    {0x04, 0x04, 0x01, 0x00, 0x13, "NTAG216F"},
    {0x04, 0x02, 0x03, 0x00, 0x0F, "NTAG213 TT"},
    {0x04, 0x05, 0x02, 0x01, 0x13, "NTAG I2C 1k"},
    {0x04, 0x05, 0x02, 0x01, 0x15, "NTAG I2C 2k"},
    {0x04, 0x05, 0x02, 0x02, 0x13, "NTAG I2C plus 1k"},
    {0x04, 0x05, 0x02, 0x02, 0x15, "NTAG I2C plus 2k"},
};

const CodeName kVersionFamilies[] = {{0x03, "MIFARE Ultralight"}, {0x04, "NTAG"}};

constexpr std::uint8_t kVendorNxp = 0x04;
constexpr std::uint8_t kVendorSt = 0x02;
constexpr std::uint8_t kVendorTi = 0x07;

// NXP ICODE: the IC type byte, and for the SLI family two bits of the next
// byte (bits 36-35 of the UID).
const CodeName kIcodeSli[] = {
    {0x00, "ICODE SLI"}, {0x10, "ICODE SLIX"}, {0x08, "ICODE SLIX2"}, {0x18, "ICODE DNA"}};
const CodeName kNxpIc[] = {
    {0x02, "ICODE SLI-L or SLIX-L"}, {0x03, "ICODE SLI-S or SLIX-S"}, {0x04, "NTAG 5"}};

// ST's IC codes (the UID's third byte, also the IC reference).
const CodeName kStIc[] = {
    {0x20, "LRi2K"},
    {0x24, "ST25DV04K"},
    {0x26, "ST25DV16K or ST25DV64K"},
    {0x28, "LRiS2K"},
    {0x2C, "M24LR64-R"},
    {0x4E, "M24LR16E-R"},
    {0x50, "ST25DV04KC"},
    {0x51, "ST25DV16KC or ST25DV64KC"},
    {0x5A, "M24LR04E-R"},
    {0x5E, "M24LR64E-R"},
};

// Texas Instruments Tag-it HF-I: the UID's third byte.
struct TiRow {
    std::uint8_t code, mask;
    const char* name;
};
const TiRow kTiIc[] = {
    {0xC4, 0xFE, "Tag-it HF-I Pro"},
    {0xC0, 0xFE, "Tag-it HF-I Standard"},
    {0x80, 0xFE, "Tag-it HF-I Plus chip"},
    {0x00, 0x80, "Tag-it HF-I Plus inlay"},
};

// Sony's IC codes of FeliCa (PMm byte 1).
const CodeName kFelicaIc[] = {
    {0x01, "RC-S915"},
    {0x0D, "RC-S960"},
    {0x20, "RC-S962"},
    {0x31, "RC-S104"},
    {0x32, "RC-SA00/1"},
    {0x33, "RC-SA00/2"},
    {0x34, "RC-SA01/1"},
    {0x35, "RC-SA01/2"},
    {0xE0, "FeliCa Plug (RC-S926)"},
    {0xE1, "FeliCa Link in Plug mode (RC-S967)"},
    {0xF0, "FeliCa Lite (RC-S965)"},
    {0xF1, "FeliCa Lite-S (RC-S966)"},
    {0xF2, "FeliCa Link in Lite-S mode (RC-S967)"},
};

// ATS historical bytes that name a product.
struct HistoricalRow {
    Bytes bytes;
    const char* name;
};
const HistoricalRow kHistorical[] = {
    {{0x80}, "NXP MIFARE DESFire"},
};

std::string WithMaker(std::uint8_t maker, const char* ic) {
    const char* name = ManufacturerName(maker);
    const std::string shortName = maker == kVendorNxp ? "NXP" : maker == kVendorSt ? "ST" : name ? name : "";
    if (ic == nullptr) return shortName;
    return shortName.empty() ? std::string(ic) : shortName + " " + ic;
}

} // namespace

const char* TypeFromAtqaSak(std::uint16_t atqa, std::uint8_t sak) {
    for (const AtqaSakRow& row : kAtqaSak)
        if (row.sak == sak && (atqa & row.atqaMask) == (row.atqa & row.atqaMask)) return row.name;
    return nullptr;
}

std::string TypeFromVersion(const Bytes& version) {
    if (version.size() != 8 || version[1] != kVendorNxp) return "";
    for (const VersionRow& row : kVersions)
        if (row.type == version[2] && row.subtype == version[3] && row.major == version[4] &&
            row.minor == version[5] && row.storage == version[6])
            return std::string("NXP ") + row.name;
    const char* family = FindName(kVersionFamilies, version[2]);
    return family ? std::string("NXP ") + family : "";
}

const char* TypeFromHistorical(const Bytes& historical) {
    for (const HistoricalRow& row : kHistorical)
        if (row.bytes == historical) return row.name;
    return nullptr;
}

std::string Iso15693Type(const Bytes& wireUid) {
    if (wireUid.size() != 8) return "";
    const std::uint8_t maker = wireUid[6];
    const std::uint8_t ic = wireUid[5];
    switch (maker) {
    case kVendorNxp:
        if (ic == 0x01)
            return WithMaker(maker, FindName(kIcodeSli, static_cast<std::uint8_t>(wireUid[4] & 0x18)));
        return WithMaker(maker, FindName(kNxpIc, ic));
    case kVendorSt:
        return WithMaker(maker, FindName(kStIc, ic));
    case kVendorTi:
        for (const TiRow& row : kTiIc)
            if ((ic & row.mask) == row.code) return WithMaker(maker, row.name);
        return WithMaker(maker, nullptr);
    default:
        return WithMaker(maker, nullptr);
    }
}

const char* FelicaIcType(std::uint8_t icCode) { return FindName(kFelicaIc, icCode); }

} // namespace rf::tags
