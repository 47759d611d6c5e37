#include "diagnostics/ChipFacts.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace diag::chip {

namespace {

struct RegisterValue {
    S32 reg;
    U8 value;
};

// A register dump right after Software Initialization (the oscillator
// status 0x0F and the IRQ status move by themselves and are left out).
constexpr RegisterValue kResetValues[] = {
    {0x00, 0x01}, {0x01, 0x21}, {0x02, 0x00}, {0x03, 0x00}, {0x04, 0xC1}, {0x05, 0xC1}, {0x06, 0x00},
    {0x07, 0x0E}, {0x08, 0x07}, {0x09, 0x91}, {0x0A, 0x10}, {0x0B, 0x87}, {0x0D, 0x3E}, {0x10, 0x00},
};
constexpr S32 kTellingResetValues[] = {0x00, 0x01, 0x09, 0x0B, 0x0D};
constexpr S32 kStatic[] = {0x00, 0x01, 0x09, 0x0B, 0x0D, 0x10, 0x11, 0x14, 0x18};
constexpr S32 kDefinedCommands[] = {0x00, 0x03, 0x04, 0x05, 0x06, 0x0F, 0x10, 0x11,
                                    0x12, 0x13, 0x14, 0x16, 0x17, 0x18, 0x19};
constexpr S32 kCollisionAvoidance[] = {0x04, 0x05, 0x06};
constexpr S32 kReadOnly[] = {0x0C, 0x0E, 0x0F, 0x1C};
constexpr S32 kWriteOnly[] = {0x17};
constexpr S32 kReserved[] = {0x15, 0x1A, 0x1B};
constexpr S32 kCommandsWithoutBit[] = {0x00, 0x03, 0x0F, 0x10, 0x11, 0x16, 0x17};
// Bits 7-6 of the interrupt mask register are the collision position's.
constexpr RegisterValue kReadBackMasks[] = {{0x0D, 0x3F}};

struct Protocol {
    const char* name;
    U8 isoControl;
};
// As TI's reader firmware selects them to start a protocol: ISO14443A
// without RX CRC, since ATQA and the UID carry none.
constexpr Protocol kProtocols[] = {
    {"iso15693", 0x02}, {"iso14443a", 0x88}, {"iso14443b", 0x0C}, {"felica", 0x1A}};

template <std::size_t N> bool Holds(const S32 (&list)[N], S32 value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool Iso15693(U8 iso) { return (iso & kNfcMode) == 0 && (iso & 0x1F) <= 0x07; }
bool Iso14443(U8 iso) { return (iso & kNfcMode) == 0 && (iso & 0x1F) >= 0x08 && (iso & 0x1F) <= 0x0F; }
bool Felica(U8 iso) { return (iso & kNfcMode) == 0 && ((iso & 0x1F) == 0x1A || (iso & 0x1F) == 0x1B); }

} // namespace

std::optional<U8> ResetValue(S32 reg) {
    for (const RegisterValue& r : kResetValues)
        if (r.reg == reg) return r.value;
    return std::nullopt;
}

bool HasTellingResetValue(S32 reg) { return Holds(kTellingResetValues, reg); }
bool IsStatic(S32 reg) { return Holds(kStatic, reg); }
bool IsPresetByIsoControl(S32 reg) { return reg >= 0x02 && reg <= 0x0B; }

U8 ReadBackMask(S32 reg) {
    for (const RegisterValue& r : kReadBackMasks)
        if (r.reg == reg) return r.value;
    return 0xFF;
}

std::optional<U8> PresetValue(S32 reg, U8 iso) {
    // The datasheet's presets: the no-response wait in 37.76 us steps (755
    // us at ISO15693's high rate, 1812 us at its low rate, 529 us for the
    // rest), the RX wait in 9.44 us steps (293 us, 66 us for ISO14443A and
    // B, 9.44 us for FeliCa).
    if (reg == 0x07) {
        if (Iso15693(iso)) return (iso & 0x02) != 0 ? U8{0x14} : U8{0x30};
        return U8{0x0E};
    }
    if (reg == 0x08) {
        if (Iso15693(iso)) return U8{0x1F};
        if (Iso14443(iso)) return U8{0x07};
        if (Felica(iso)) return U8{0x01};
    }
    return std::nullopt;
}

bool IsDefinedCommand(S32 code) { return Holds(kDefinedCommands, code); }
bool IsCollisionAvoidance(S32 code) { return Holds(kCollisionAvoidance, code); }
bool IsReadOnly(S32 reg) { return Holds(kReadOnly, reg); }
bool IsWriteOnly(S32 reg) { return Holds(kWriteOnly, reg); }
bool IsReserved(S32 reg) { return Holds(kReserved, reg); }
bool IsCommandWithoutBit(S32 firstByte) { return Holds(kCommandsWithoutBit, firstByte); }

bool IsReservedIsoMode(U8 iso) {
    if ((iso & kNfcMode) != 0) return false;
    const U8 mode = iso & 0x1F;
    return mode >= 0x10 && mode != 0x1A && mode != 0x1B;
}

std::optional<U8> IsoControlForProtocol(const std::string& name) {
    std::string lower;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ')
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Protocol& p : kProtocols)
        if (lower == p.name) return p.isoControl;
    return std::nullopt;
}

std::string ProtocolChoices() {
    std::string text;
    for (const Protocol& p : kProtocols)
        text += std::string(text.empty() ? "" : ", ") + p.name;
    return text;
}

double GuardTimeMs(U8 iso) {
    if (Felica(iso)) return 20.0;
    if (Iso14443(iso)) return 5.0;
    return 1.0;
}

} // namespace diag::chip
