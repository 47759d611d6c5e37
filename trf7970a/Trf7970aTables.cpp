/*
 * Turns a register address and a value into readable text, one piece for each bit field that has
 * something to say, and holds the name tables for commands and registers. Small arrays of texts
 * feed the field lists, and RegisterBitFields ties those lists to addresses. A lookup goes from
 * FirstField to the register's list, then along the list to its closing entry, with FieldText
 * turning the value into text at each step. The tables are constant and built at compile time, so
 * calls share no changing state and need no set order. The arrays that are indexed by address,
 * command code or field value depend on the order of their entries.
 */
#include "trf7970a/Trf7970aTables.h"

#include <cstdio>

namespace {

// Takes the array by reference so that N comes from its type and the count can't drift from the
// number of texts. The result only points at the array, so the array has to outlive it; the ones
// used here sit at namespace scope and last for the whole run.
template <std::size_t N> constexpr ValueNames Names(const char* const (&texts)[N]) { return {texts, N}; }

// Stands in for the texts of a formatted field and of the closing entry, neither of which is
// looked up by value.
constexpr ValueNames kNoNames{nullptr, 0};

// The mask applies after the shift, so it is written as if the field began at bit 0: bits 5-7 are
// Named(5, 0x07, ...), not 0xE0. The texts are indexed by the masked value, so a mask of 0x07
// needs eight of them and 0x1F needs thirty-two. Nothing checks this when compiling. A null format
// is what marks the field as named for FieldText.
constexpr BitField Named(S32 shift, S32 mask, ValueNames names) { return {shift, mask, names, nullptr}; }
// For fields whose number is itself the information, such as a byte count. The format must take
// exactly one int-sized argument, because FieldText passes the field value and nothing else.
constexpr BitField Formatted(S32 shift, S32 mask, const char* format) {
    return {shift, mask, kNoNames, format};
}
// Must be the last entry of each field list. The loops below stop at its zero mask and don't
// consult the list's size, so a list without it would be read past its end. For the same reason a
// real field can't have a mask of 0.
constexpr BitField kEnd{0, 0, kNoNames, nullptr};

// The size counts the closing entry too, so it is one more than the number of real fields: nine
// for Chip Status Control, which has eight.
template <std::size_t N> constexpr BitFieldList List(const BitField (&fields)[N]) { return {fields, N}; }
// The null pointer makes FirstField return nullptr for such a register, the same answer as for an
// address out of range, so callers need a single check.
constexpr BitFieldList kNoList{nullptr, 0};

// A real string rather than nullptr, so a command code in a gap of CommandNames still yields
// printable text.
constexpr const char* kUnknown = "UNKNOWN";
// Used both as a register name and as an ISO mode text. As it isn't nullptr, a reserved mode is
// shown as "[RESERVED]" instead of being left out.
constexpr const char* kReserved = "RESERVED";
// Shared by the two neighbouring addresses 0x10 and 0x11 in RegisterNames. Of these, just 0x10 has
// a field list.
constexpr const char* kSpecialFunction = "Special Function Register, Preset 0x00";

// Register 0x00, Chip Status Control.
constexpr const char* kSupply[] = {"3V Oper", "5V Oper"};
constexpr const char* kReceiverEnable[] = {"Receiv Auto-enable", "Receiv activtd by field"};
constexpr const char* kAgc[] = {"AGC Off", "AGC On"};
constexpr const char* kRxInput[] = {"Main RX Input", "Aux RX Input"};
constexpr const char* kPower[] = {"Full power", "Half power"};
constexpr const char* kRfOut[] = {"RF out Not active", "RF out Active"};
constexpr const char* kDirectMode[] = {"Direct mode 2", "Direct Mode 0|1"};
constexpr const char* kStandby[] = {"Active Mode", "Standby Mode"};
// Both states of each bit have a text, so this register yields eight pieces for any value. The
// order of the entries is the order of the output, here from bit 0 upwards.
constexpr BitField kChipStatusControl[] = {
    Named(0, 0x01, Names(kSupply)),     Named(1, 0x01, Names(kReceiverEnable)), Named(2, 0x01, Names(kAgc)),
    Named(3, 0x01, Names(kRxInput)),    Named(4, 0x01, Names(kPower)),          Named(5, 0x01, Names(kRfOut)),
    Named(6, 0x01, Names(kDirectMode)), Named(7, 0x01, Names(kStandby)),        kEnd};

// Register 0x01, ISO Control.
constexpr const char* kIsoMode[] = {
    "ISO15693 low bit rate, 6.62 kbps, one subcarrier, 1 out of 4",
    "ISO15693 low bit rate, 6.62 kbps, one subcarrier, 1 out of 256",
    "ISO15693 high bit rate, 26.48 kbps, one subcarrier, 1 out of 4",
    "ISO15693 high bit rate, 26.48 kbps, one subcarrier, 1 out of 256",
    "ISO15693 low bit rate, 6.67 kbps, double subcarrier, 1 out of 4",
    "ISO15693 low bit rate, 6.67 kbps, double subcarrier, 1 out of 256",
    "ISO15693 high bit rate, 26.69 kbps, double subcarrier, 1 out of 4",
    "ISO15693 high bit rate, 26.69 kbps, double subcarrier, 1 out of 256",
    "ISO14443A RX bit rate, 106 kbps",
    "ISO14443A RX high bit rate, 212 kbps",
    "ISO14443A RX high bit rate, 424 kbps",
    "ISO14443A RX high bit rate, 848 kbps",
    "ISO14443B RX bit rate, 106 kbps",
    "ISO14443B RX high bit rate, 212 kbps",
    "ISO14443B RX high bit rate, 424 kbps",
    "ISO14443B RX high bit rate, 848 kbps",
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    "FeliCa 212 kbps",
    "FeliCa 424 kbps",
    kReserved,
    kReserved,
    kReserved,
    kReserved,
};
constexpr const char* kRfidOrNfc[] = {"RFID Mode", "NFC or Card Emulation Mode"};
constexpr const char* kIsoDirectMode[] = {"Direct Mode 0", "Direct Mode 1"};
constexpr const char* kRxCrc[] = {"RX CRC (CRC is present in the response)",
                                  "No RX CRC (CRC is not present in the response)"};
// A worked value: 0x88 has 0x08 in its low five bits, giving "ISO14443A RX bit rate, 106 kbps".
// Bits 5 and 6 are clear, giving "RFID Mode" and "Direct Mode 0", and bit 7 is set, giving the "No
// RX CRC" text.
constexpr BitField kIsoControl[] = {Named(0, 0x1F, Names(kIsoMode)), Named(5, 0x01, Names(kRfidOrNfc)),
                                    Named(6, 0x01, Names(kIsoDirectMode)), Named(7, 0x01, Names(kRxCrc)),
                                    kEnd};

// Register 0x02, ISO14443B TX options.
constexpr const char* kLayer4[] = {"Not Layer 4 compliant", "ISO14443A Layer 4 compliant"};
constexpr const char* kEgt[] = {"EGT after last byte is omitted", "EGT after each byte"};
constexpr const char* kSofLow[] = {"SOF->0 length 10 etu", "SOF->0 length 11 etu"};
constexpr const char* kSofHigh[] = {"SOF->0 length 02 etu", "SOF->0 length 03 etu"};
constexpr const char* kEof[] = {"EOF->0 length 10 etu", "EOF->0 length 11 etu"};
constexpr const char* kTxSpace[] = {"ISO14443B TX space 0 etu", "ISO14443B TX space 1 etu",
                                    "ISO14443B TX space 2 etu", "ISO14443B TX space 3 etu",
                                    "ISO14443B TX space 4 etu", "ISO14443B TX space 5 etu",
                                    "ISO14443B TX space 6 etu", "ISO14443B TX space 7 etu"};
// The last field takes three bits: 0x60 >> 5 is 3, which picks "ISO14443B TX space 3 etu". The
// other five fields are single bits with a text for either state, so clear bits show up in the
// output as well.
constexpr BitField kIso14443bTxOptions[] = {Named(0, 0x01, Names(kLayer4)),
                                            Named(1, 0x01, Names(kEgt)),
                                            Named(2, 0x01, Names(kSofLow)),
                                            Named(3, 0x01, Names(kSofHigh)),
                                            Named(4, 0x01, Names(kEof)),
                                            Named(5, 0x07, Names(kTxSpace)),
                                            kEnd};

// Register 0x03, ISO14443A high bit rate options.
constexpr const char* kRxParity[] = {nullptr, "parity odd except last byte which is even for RX"};
constexpr const char* kTxParity[] = {nullptr, "parity odd except last byte which is even for TX"};
constexpr const char* kTxBitRate[] = {"TX bit rate 106kbps", "TX bit rate 106kbps", "TX bit rate 212kbps",
                                      "TX bit rate 424kbps"};
constexpr const char* kSplitRates[] = {nullptr, "TX bit rate different than RX bit rate enable"};
// Bits 0-2 have no field and leave no trace in the output. The value 0 still gives one piece, "TX
// bit rate 106kbps", because the rate field has a text for 0 while the three single-bit fields
// stay silent when clear.
constexpr BitField kIso14443aOptions[] = {Named(3, 0x01, Names(kRxParity)), Named(4, 0x01, Names(kTxParity)),
                                          Named(5, 0x03, Names(kTxBitRate)),
                                          Named(7, 0x01, Names(kSplitRates)), kEnd};

// Register 0x09, Modulator and SYS_CLK control.
constexpr const char* kModulation[] = {"ASK 10%", "OOK 100%", "ASK 7%",  "ASK 8.5%",
                                       "ASK 13%", "ASK 16%",  "ASK 22%", "ASK 30%"};
constexpr const char* kAnalogOut[] = {nullptr, "Pin 12 (ASK/OOK) as analog output"};
constexpr const char* kSysClk[] = {"SYS_CLK disabled", "SYS_CLK 3.39/6.78MHz", "SYS_CLK 6.78/13.56MHz",
                                   "SYS_CLK 13.56/27.12MHz"};
constexpr const char* kExternalModulation[] = {nullptr,
                                               "Enables external selection of ASK or OOK modulation"};
constexpr const char* kCrystal[] = {nullptr, "Enables 27.12-MHz crystal"};
// With 0x21 the low three bits are 1, "OOK 100%", and (0x21 >> 4) & 0x03 is 2, "SYS_CLK
// 6.78/13.56MHz". Bits 3, 6 and 7 are clear and add nothing, so two pieces come out.
constexpr BitField kModulatorControl[] = {
    Named(0, 0x07, Names(kModulation)), Named(3, 0x01, Names(kAnalogOut)),
    Named(4, 0x03, Names(kSysClk)),     Named(6, 0x01, Names(kExternalModulation)),
    Named(7, 0x01, Names(kCrystal)),    kEnd};

// Register 0x0A, RX Special Setting.
constexpr const char* kAgcTime[] = {"AGC 8 subcarrier pulses", "AGC action is not limited in time"};
constexpr const char* kAgcLevel[] = {"AGC activation level change:5x", "AGC activation level change:3x"};
constexpr const char* kGainReduction[] = {"Gain reduction 0 dB", "Gain reduction for 5 dB",
                                          "Gain reduction for 10 dB", "Gain reduction for 15 dB"};
constexpr const char* kBandpass100k[] = {nullptr, "Bandpass 100 kHz to 1.5 MHz (Gain reduced for 18 dB)"};
constexpr const char* kBandpass450k[] = {nullptr, "Bandpass 450 kHz to 1.5 MHz"};
constexpr const char* kBandpass200k[] = {nullptr, "Bandpass 200 kHz to 900 kHz"};
constexpr const char* kBandpass110k[] = {nullptr, "Bandpass 110 kHz to 570 kHz"};
// The four bandpass bits are separate fields, not one four-bit choice, so several of their texts
// can appear together. Gain reduction spans bits 2-3: 0x0C >> 2 is 3, which gives "Gain reduction
// for 15 dB".
constexpr BitField kRxSpecialSetting[] = {
    Named(0, 0x01, Names(kAgcTime)),       Named(1, 0x01, Names(kAgcLevel)),
    Named(2, 0x03, Names(kGainReduction)), Named(4, 0x01, Names(kBandpass100k)),
    Named(5, 0x01, Names(kBandpass450k)),  Named(6, 0x01, Names(kBandpass200k)),
    Named(7, 0x01, Names(kBandpass110k)),  kEnd};

// Register 0x0C, IRQ status: every bit names only its set state.
constexpr const char* kIrqNoResponse[] = {nullptr, "No Response/RF Coll. avoid. not fnshd"};
constexpr const char* kIrqCollision[] = {nullptr, "Coll.Error/RF Coll. done"};
constexpr const char* kIrqFraming[] = {nullptr, "Framing or EOF error/RF Field change"};
constexpr const char* kIrqParity[] = {nullptr, "Parity Error/SDD Completed"};
constexpr const char* kIrqCrc[] = {nullptr, "CRC Error/Protocol Error"};
constexpr const char* kIrqFifo[] = {nullptr, "FIFO Hi or Lo/"};
constexpr const char* kIrqRxStart[] = {nullptr, "RX Start"};
constexpr const char* kIrqEndOfTx[] = {nullptr, "End of TX"};
// Several flags can be set at once, and each gives its own piece: 0xC0 becomes "[RX Start] [End of
// TX] ". With no flag set the result is empty, which looks the same as a register without fields.
constexpr BitField kIrqStatus[] = {Named(0, 0x01, Names(kIrqNoResponse)),
                                   Named(1, 0x01, Names(kIrqCollision)),
                                   Named(2, 0x01, Names(kIrqFraming)),
                                   Named(3, 0x01, Names(kIrqParity)),
                                   Named(4, 0x01, Names(kIrqCrc)),
                                   Named(5, 0x01, Names(kIrqFifo)),
                                   Named(6, 0x01, Names(kIrqRxStart)),
                                   Named(7, 0x01, Names(kIrqEndOfTx)),
                                   kEnd};

// Register 0x0D, Collision position and interrupt mask register.
constexpr const char* kMaskNoResponse[] = {nullptr, "Enables no-response interrupt"};
constexpr const char* kMaskCollision[] = {nullptr, "Interrupt enable for collision error"};
constexpr const char* kMaskFramingParity[] = {nullptr, "Interrupt enable for Framing error or EOF", nullptr,
                                              "Interrupt enable for Parity"};
constexpr const char* kMaskCrc[] = {nullptr, "Interrupt enable for CRC"};
constexpr const char* kMaskFifo[] = {nullptr, "Interrupt enable for FIFO"};
constexpr const char* kCollisionBits[] = {nullptr, "CollisionBit 0", "CollisionBit 1", "CollisionBit 2"};
constexpr BitField kInterruptMask[] = {Named(0, 0x01, Names(kMaskNoResponse)),
                                       Named(1, 0x01, Names(kMaskCollision)),
                                       Named(2, 0x03, Names(kMaskFramingParity)),
                                       Named(4, 0x01, Names(kMaskCrc)),
                                       Named(5, 0x01, Names(kMaskFifo)),
                                       Named(6, 0x03, Names(kCollisionBits)),
                                       kEnd};

// Register 0x10, Special Function Register.
constexpr const char* kSubcarrierPulses[] = {"7 subcarrier pulses", "6 subcarrier pulses"};
constexpr const char* kFraming[] = {"Anticollision framing (0x93, 0x95, 0x97)",
                                    "normal framing (no broken bytes)"};
constexpr const char* kReceiveMode[] = {"normal receive", "4-bit receive", nullptr,
                                        "Bit stream transmit for MIFARE at 106 kbps"};
constexpr const char* kNextSlot[] = {"Next slot command in ISO15693: 18.88 us",
                                     "Next slot command in ISO15693: 37.77 us"};
constexpr const char* kParityCheck[] = {nullptr, "Disables parity checking for ISO14443A"};
// Zero is not silent here: it gives four pieces, since just the parity field lacks a text for 0.
// Bits 6 and 7 have no field, so they don't affect the output.
constexpr BitField kSpecialFunctionFields[] = {
    Named(0, 0x01, Names(kSubcarrierPulses)), Named(1, 0x01, Names(kFraming)),
    Named(2, 0x03, Names(kReceiveMode)),      Named(4, 0x01, Names(kNextSlot)),
    Named(5, 0x01, Names(kParityCheck)),      kEnd};

// Register 0x19, NFC Target Protocol. Bit 3 flags a passive target at
// 106 kbps; it gets a field of its own so that its text can be reached.
constexpr const char* kTargetBitRate[] = {"Bit rate: RESERVED", "Bit rate: 106kbps", "Bit rate: 212 kbps",
                                          "Bit rate: 424 kbps"};
constexpr const char* kTargetIso14443b[] = {nullptr, "CE-ISO14443B"};
constexpr const char* kTargetPassive106[] = {nullptr, "CE-Passive Target 106kbps"};
constexpr const char* kTargetFelica[] = {"CE-ISO14443A", "CE-FeliCa"};
constexpr const char* kRfCollisionLevel[] = {nullptr, "RF above collition avoidance level"};
constexpr const char* kRfWakeUpLevel[] = {nullptr, "RF above wake-up level"};
// Bit 5 has no field, so setting it changes nothing in the text. As an example, 0x49 gives bit
// rate 1, "106kbps", then the passive target text from bit 3, "CE-ISO14443A" because bit 4 is
// clear, and the collision level text from bit 6.
constexpr BitField kNfcTargetProtocol[] = {Named(0, 0x03, Names(kTargetBitRate)),
                                           Named(2, 0x01, Names(kTargetIso14443b)),
                                           Named(3, 0x01, Names(kTargetPassive106)),
                                           Named(4, 0x01, Names(kTargetFelica)),
                                           Named(6, 0x01, Names(kRfCollisionLevel)),
                                           Named(7, 0x01, Names(kRfWakeUpLevel)),
                                           kEnd};

// Register 0x1C, FIFO status.
constexpr const char* kFifoOverflow[] = {nullptr, "FIFO has more than 128 bytes"};
// The count comes from the low seven bits and is printed even when it is 0, as a formatted field
// has no silent value. For 0x85 it reads 5, and bit 7 adds the overflow text as a second piece.
constexpr BitField kFifoStatus[] = {Formatted(0, 0x7F, "Bytes in the FIFO to read out: %d"),
                                    Named(7, 0x01, Names(kFifoOverflow)), kEnd};

// Registers 0x1D and 0x1E, TX length.
constexpr BitField kTxLength1[] = {Formatted(0, 0xFF, "High/Middle Nibbles of Complete Bytes: %02X"), kEnd};
constexpr const char* kIncompleteByte[] = {nullptr, "Last byte is incomplete"};
// For 0x35, bit 0 is set, so the last byte is marked incomplete. (0x35 >> 1) & 0x07 is 2, the bits
// of the broken byte, and 0x35 >> 4 is 3, printed as "03". The two formatted fields appear whether
// or not bit 0 is set.
constexpr BitField kTxLength2[] = {Named(0, 0x01, Names(kIncompleteByte)),
                                   Formatted(1, 0x07, "Bits of the last broken byte: %d"),
                                   Formatted(4, 0x0F, "Low Nibble of Complete Bytes: %02X"), kEnd};

// The field's text without its brackets, or nullptr when its value shows
// nothing. A formatted field is written into `buffer`; a named one is not
// copied (the transcript walks every data byte through here).
const char* FieldText(const BitField& field, S32 value, char (&buffer)[128]) {
    // Every field lies within bits 0-7, so the low byte alone decides, and the
    // shift never meets a sign bit.
    const S32 low = value & 0xFF;
    // Shifting first brings the field down to bit 0, which is what the unshifted masks in the
    // tables expect. The result lies between 0 and the mask, so it can serve directly as an index.
    const S32 fieldValue = (low >> field.shift) & field.mask;
    if (field.format != nullptr) {
        // The result lives in the caller's buffer and lasts until the next formatted field is
        // written there, so it has to be used or copied before then. snprintf cuts a text that is
        // too long at 127 characters and still ends it with a null.
        std::snprintf(buffer, sizeof buffer, field.format, fieldValue);
        return buffer;
    }
    // The index isn't compared with valueNames.count; it stays in range because the mask admits no
    // value beyond the last text. A new field whose texts are fewer than mask + 1 would read past
    // its array.
    return field.valueNames.texts[fieldValue];
}

const BitField* FirstField(S32 address) {
    // The sign is tested before the cast, since a negative address would turn into a huge unsigned
    // number. Valid addresses run from 0 to 0x1F; 0x20 already gives nullptr.
    if (address < 0 || static_cast<std::size_t>(address) >= kRegisterCount) return nullptr;
    return RegisterBitFields[static_cast<std::size_t>(address)].fields;
}

} // namespace

// The position is the command code, so the filler entries keep later names in place: "Reset" has
// to stay at 0x0F and "Receiver Gain Adjust" at 0x1A. Too many entries won't compile, but too few
// would compile and leave null pointers at the end. The extern declaration in the header is what
// makes this const array visible to other files.
const std::array<const char*, kCommandNameCount> CommandNames = {
    "Idle",
    kUnknown,
    kUnknown,
    "Software Initialization",
    "Perform RF Collision Avoidance",
    "Perform response RF Collision Avoidance",
    "Perform response RF Collision Avoidance (n = 0)",
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    "Reset",
    "Transmission without CRC",
    "Transmission with CRC",
    "Delayed Transmission without CRC",
    "Delayed Transmission with CRC",
    "End of Frame/Transmit Next Time Slot",
    "Close Slot Sequence",
    "Block Receiver",
    "Enable Receiver",
    "Test external RF (RSSI at RX input with TX on)",
    "Test internal RF (RSSI at RX input with TX off)",
    "Receiver Gain Adjust",
};

// Indexed by register address, in step with RegisterBitFields. An entry added or dropped in the
// middle would shift the names after it without any compile error, as long as the total didn't
// exceed kRegisterCount.
const std::array<const char*, kRegisterCount> RegisterNames = {
    "Chip Status Control",
    "ISO Control",
    "ISO14443B TX options",
    "ISO14443A high bit rate options",
    "TX timer setting, H-byte",
    "TX timer setting, L-byte",
    "TX pulse-length control",
    "RX no response wait",
    "RX wait time",
    "Modulator and SYS_CLK control",
    "RX Special Setting",
    "Regulator and I/O control",
    "IRQ status",
    "Collision position and interrupt mask register",
    "Collision position",
    "RSSI levels and oscillator status",
    kSpecialFunction,
    kSpecialFunction,
    "RAM_12",
    "RAM_13",
    "Adjustable FIFO IRQ Levels Register",
    kReserved,
    "NFC Low Field Detection Level",
    "NFCID1 Number (up to 10 bytes wide)",
    "NFC Target Detection Level",
    "NFC Target Protocol",
    "Test Register_1A. Preset 0x00",
    "Test Register_1B. Preset 0x00",
    "FIFO status",
    "TX length byte1",
    "TX length byte2",
    "FIFO I/O register",
};

// Registers without a field list still need their kNoList entry, because the position is the
// address. To describe another register, define its list above with kEnd last and put List(...) in
// the slot with its address.
const std::array<BitFieldList, kRegisterCount> RegisterBitFields = {
    List(kChipStatusControl),     // 0x00
    List(kIsoControl),            // 0x01
    List(kIso14443bTxOptions),    // 0x02
    List(kIso14443aOptions),      // 0x03
    kNoList,                      // 0x04
    kNoList,                      // 0x05
    kNoList,                      // 0x06
    kNoList,                      // 0x07
    kNoList,                      // 0x08
    List(kModulatorControl),      // 0x09
    List(kRxSpecialSetting),      // 0x0A
    kNoList,                      // 0x0B
    List(kIrqStatus),             // 0x0C
    List(kInterruptMask),         // 0x0D
    kNoList,                      // 0x0E
    kNoList,                      // 0x0F
    List(kSpecialFunctionFields), // 0x10
    kNoList,                      // 0x11
    kNoList,                      // 0x12
    kNoList,                      // 0x13
    kNoList,                      // 0x14
    kNoList,                      // 0x15
    kNoList,                      // 0x16
    kNoList,                      // 0x17
    kNoList,                      // 0x18
    List(kNfcTargetProtocol),     // 0x19
    kNoList,                      // 0x1A
    kNoList,                      // 0x1B
    List(kFifoStatus),            // 0x1C
    List(kTxLength1),             // 0x1D
    List(kTxLength2),             // 0x1E
    kNoList,                      // 0x1F
};

// Walks the fields in table order and writes each text as soon as it is found, so one buffer
// serves the whole register. A space follows each closing bracket, the last one included, so the
// output of a register with any text ends in a space.
void DescribeRegisterValue(S32 address, S32 value, TextChannel& out) {
    const BitField* field = FirstField(address);
    if (field == nullptr) return;
    char buffer[128];
    for (; field->mask != 0; ++field) {
        const char* text = FieldText(*field, value, buffer);
        // A silent value skips its brackets too; otherwise an empty "[] " would appear.
        if (text == nullptr) continue;
        out.Append("[");
        out.Append(text);
        out.Append("] ");
    }
}

// Goes through the channel version so that both give the same text, trailing space included.
std::string DescribeRegisterValue(S32 address, S32 value) {
    TextChannel text;
    DescribeRegisterValue(address, value, text);
    return text.Content();
}

// Uses the same walk and the same FieldText as DescribeRegisterValue, so the texts and their order
// match. An empty vector means either that the address has no fields or that none of them had a
// text for this value.
std::vector<std::string> RegisterFieldTexts(S32 address, S32 value) {
    std::vector<std::string> texts;
    const BitField* field = FirstField(address);
    if (field == nullptr) return texts;
    // Reused by successive formatted fields. This works because emplace_back builds a std::string,
    // and so a copy, before the next field overwrites it.
    char buffer[128];
    for (; field->mask != 0; ++field)
        if (const char* text = FieldText(*field, value, buffer)) texts.emplace_back(text);
    return texts;
}
