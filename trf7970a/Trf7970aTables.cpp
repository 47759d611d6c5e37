#include "trf7970a/Trf7970aTables.h"

#include <cstdio>

#include "trf7970a/RegisterLayout.h"

namespace {

using namespace trf_layout;

// Takes the array by reference so that N comes from its type and the count can't drift from the
// number of texts. The result only points at the array, so the array has to outlive it; the ones
// used here sit at namespace scope and last for the whole run.
template <std::size_t N> constexpr ValueNames Names(const char* const (&texts)[N]) { return {texts, N}; }

// Stands in for the texts of a formatted field and of the closing entry, neither of which is
// looked up by value.
constexpr ValueNames kNoNames{nullptr, 0};

constexpr BitField Named(Field field, ValueNames names) { return {field.shift, field.mask, names, nullptr}; }
constexpr BitField Formatted(Field field, const char* format) {
    return {field.shift, field.mask, kNoNames, format};
}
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
constexpr BitField kChipStatusControl[] = {Named(chip_status::kSupply, Names(kSupply)),
                                           Named(chip_status::kReceiverEnable, Names(kReceiverEnable)),
                                           Named(chip_status::kAgc, Names(kAgc)),
                                           Named(chip_status::kRxInput, Names(kRxInput)),
                                           Named(chip_status::kPower, Names(kPower)),
                                           Named(chip_status::kRfOn, Names(kRfOut)),
                                           Named(chip_status::kDirectMode, Names(kDirectMode)),
                                           Named(chip_status::kStandby, Names(kStandby)),
                                           kEnd};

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
constexpr BitField kIsoControl[] = {
    Named(iso_control::kMode, Names(kIsoMode)), Named(iso_control::kNfc, Names(kRfidOrNfc)),
    Named(iso_control::kDirect, Names(kIsoDirectMode)), Named(iso_control::kNoRxCrc, Names(kRxCrc)), kEnd};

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
constexpr BitField kIso14443bTxOptions[] = {Named(iso14443b_tx_options::kLayer4, Names(kLayer4)),
                                            Named(iso14443b_tx_options::kEgt, Names(kEgt)),
                                            Named(iso14443b_tx_options::kSofLow, Names(kSofLow)),
                                            Named(iso14443b_tx_options::kSofHigh, Names(kSofHigh)),
                                            Named(iso14443b_tx_options::kEof, Names(kEof)),
                                            Named(iso14443b_tx_options::kTxSpace, Names(kTxSpace)),
                                            kEnd};

// Register 0x03, ISO14443A high bit rate options.
constexpr const char* kRxParity[] = {nullptr, "parity odd except last byte which is even for RX"};
constexpr const char* kTxParity[] = {nullptr, "parity odd except last byte which is even for TX"};
constexpr const char* kTxBitRate[] = {"TX bit rate 106kbps", "TX bit rate 106kbps", "TX bit rate 212kbps",
                                      "TX bit rate 424kbps"};
constexpr const char* kSplitRates[] = {nullptr, "TX bit rate different than RX bit rate enable"};
constexpr BitField kIso14443aOptions[] = {Named(iso14443a_options::kRxParity, Names(kRxParity)),
                                          Named(iso14443a_options::kTxParity, Names(kTxParity)),
                                          Named(iso14443a_options::kTxBitRate, Names(kTxBitRate)),
                                          Named(iso14443a_options::kSplitRates, Names(kSplitRates)), kEnd};

// Register 0x09, Modulator and SYS_CLK control.
constexpr const char* kModulation[] = {"ASK 10%", "OOK 100%", "ASK 7%",  "ASK 8.5%",
                                       "ASK 13%", "ASK 16%",  "ASK 22%", "ASK 30%"};
constexpr const char* kAnalogOut[] = {nullptr, "Pin 12 (ASK/OOK) as analog output"};
constexpr const char* kSysClk[] = {"SYS_CLK disabled", "SYS_CLK 3.39/6.78MHz", "SYS_CLK 6.78/13.56MHz",
                                   "SYS_CLK 13.56/27.12MHz"};
constexpr const char* kExternalModulation[] = {nullptr,
                                               "Enables external selection of ASK or OOK modulation"};
constexpr const char* kCrystal[] = {nullptr, "Enables 27.12-MHz crystal"};
constexpr BitField kModulatorControl[] = {Named(modulator::kModulation, Names(kModulation)),
                                          Named(modulator::kAnalogOut, Names(kAnalogOut)),
                                          Named(modulator::kSysClk, Names(kSysClk)),
                                          Named(modulator::kExternalModulation, Names(kExternalModulation)),
                                          Named(modulator::kCrystal, Names(kCrystal)),
                                          kEnd};

// Register 0x0A, RX Special Setting.
constexpr const char* kAgcTime[] = {"AGC 8 subcarrier pulses", "AGC action is not limited in time"};
constexpr const char* kAgcLevel[] = {"AGC activation level change:5x", "AGC activation level change:3x"};
constexpr const char* kGainReduction[] = {"Gain reduction 0 dB", "Gain reduction for 5 dB",
                                          "Gain reduction for 10 dB", "Gain reduction for 15 dB"};
constexpr const char* kBandpass100k[] = {nullptr, "Bandpass 100 kHz to 1.5 MHz (Gain reduced for 18 dB)"};
constexpr const char* kBandpass450k[] = {nullptr, "Bandpass 450 kHz to 1.5 MHz"};
constexpr const char* kBandpass200k[] = {nullptr, "Bandpass 200 kHz to 900 kHz"};
constexpr const char* kBandpass110k[] = {nullptr, "Bandpass 110 kHz to 570 kHz"};
constexpr BitField kRxSpecialSetting[] = {Named(rx_special::kAgcTime, Names(kAgcTime)),
                                          Named(rx_special::kAgcLevel, Names(kAgcLevel)),
                                          Named(rx_special::kGainReduction, Names(kGainReduction)),
                                          Named(rx_special::kBandpass100k, Names(kBandpass100k)),
                                          Named(rx_special::kBandpass450k, Names(kBandpass450k)),
                                          Named(rx_special::kBandpass200k, Names(kBandpass200k)),
                                          Named(rx_special::kBandpass110k, Names(kBandpass110k)),
                                          kEnd};

// Register 0x0C, IRQ status: every bit names only its set state.
constexpr const char* kIrqNoResponse[] = {nullptr, "No Response/RF Coll. avoid. not fnshd"};
constexpr const char* kIrqCollision[] = {nullptr, "Coll.Error/RF Coll. done"};
constexpr const char* kIrqFraming[] = {nullptr, "Framing or EOF error/RF Field change"};
constexpr const char* kIrqParity[] = {nullptr, "Parity Error/SDD Completed"};
constexpr const char* kIrqCrc[] = {nullptr, "CRC Error/Protocol Error"};
constexpr const char* kIrqFifo[] = {nullptr, "FIFO Hi or Lo/"};
constexpr const char* kIrqRxStart[] = {nullptr, "RX Start"};
constexpr const char* kIrqEndOfTx[] = {nullptr, "End of TX"};
constexpr BitField kIrqStatus[] = {Named(irq_status::kNoResponse, Names(kIrqNoResponse)),
                                   Named(irq_status::kCollision, Names(kIrqCollision)),
                                   Named(irq_status::kFraming, Names(kIrqFraming)),
                                   Named(irq_status::kParity, Names(kIrqParity)),
                                   Named(irq_status::kCrc, Names(kIrqCrc)),
                                   Named(irq_status::kFifo, Names(kIrqFifo)),
                                   Named(irq_status::kRx, Names(kIrqRxStart)),
                                   Named(irq_status::kEndOfTx, Names(kIrqEndOfTx)),
                                   kEnd};

// Register 0x0D, Collision position and interrupt mask register.
constexpr const char* kMaskNoResponse[] = {nullptr, "Enables no-response interrupt"};
constexpr const char* kMaskCollision[] = {nullptr, "Interrupt enable for collision error"};
constexpr const char* kMaskFramingParity[] = {nullptr, "Interrupt enable for Framing error or EOF", nullptr,
                                              "Interrupt enable for Parity"};
constexpr const char* kMaskCrc[] = {nullptr, "Interrupt enable for CRC"};
constexpr const char* kMaskFifo[] = {nullptr, "Interrupt enable for FIFO"};
constexpr const char* kCollisionBits[] = {nullptr, "CollisionBit 0", "CollisionBit 1", "CollisionBit 2"};
constexpr BitField kInterruptMask[] = {Named(irq_mask::kNoResponse, Names(kMaskNoResponse)),
                                       Named(irq_mask::kCollision, Names(kMaskCollision)),
                                       Named(irq_mask::kFramingParity, Names(kMaskFramingParity)),
                                       Named(irq_mask::kCrc, Names(kMaskCrc)),
                                       Named(irq_mask::kFifo, Names(kMaskFifo)),
                                       Named(irq_mask::kCollisionHigh, Names(kCollisionBits)),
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
constexpr BitField kSpecialFunctionFields[] = {
    Named(special_function::kSubcarrierPulses, Names(kSubcarrierPulses)),
    Named(special_function::kFraming, Names(kFraming)),
    Named(special_function::kReceiveMode, Names(kReceiveMode)),
    Named(special_function::kNextSlot, Names(kNextSlot)),
    Named(special_function::kParityCheck, Names(kParityCheck)),
    kEnd};

// Register 0x19, NFC Target Protocol. Bit 3 flags a passive target at
// 106 kbps; it gets a field of its own so that its text can be reached.
constexpr const char* kTargetBitRate[] = {"Bit rate: RESERVED", "Bit rate: 106kbps", "Bit rate: 212 kbps",
                                          "Bit rate: 424 kbps"};
constexpr const char* kTargetIso14443b[] = {nullptr, "CE-ISO14443B"};
constexpr const char* kTargetPassive106[] = {nullptr, "CE-Passive Target 106kbps"};
constexpr const char* kTargetFelica[] = {"CE-ISO14443A", "CE-FeliCa"};
constexpr const char* kRfCollisionLevel[] = {nullptr, "RF above collition avoidance level"};
constexpr const char* kRfWakeUpLevel[] = {nullptr, "RF above wake-up level"};
constexpr BitField kNfcTargetProtocol[] = {
    Named(nfc_target_protocol::kBitRate, Names(kTargetBitRate)),
    Named(nfc_target_protocol::kIso14443b, Names(kTargetIso14443b)),
    Named(nfc_target_protocol::kPassive106, Names(kTargetPassive106)),
    Named(nfc_target_protocol::kFelica, Names(kTargetFelica)),
    Named(nfc_target_protocol::kRfCollisionLevel, Names(kRfCollisionLevel)),
    Named(nfc_target_protocol::kRfWakeUpLevel, Names(kRfWakeUpLevel)),
    kEnd};

// Register 0x1C, FIFO status.
constexpr const char* kFifoOverflow[] = {nullptr, "FIFO has more than 128 bytes"};
constexpr BitField kFifoStatus[] = {Formatted(fifo_status::kCount, "Bytes in the FIFO to read out: %d"),
                                    Named(fifo_status::kOverflow, Names(kFifoOverflow)), kEnd};

// Registers 0x1D and 0x1E, TX length.
constexpr BitField kTxLength1[] = {
    Formatted(tx_length1::kHighNibbles, "High/Middle Nibbles of Complete Bytes: %02X"), kEnd};
constexpr const char* kIncompleteByte[] = {nullptr, "Last byte is incomplete"};
constexpr BitField kTxLength2[] = {Named(tx_length2::kBroken, Names(kIncompleteByte)),
                                   Formatted(tx_length2::kBrokenBits, "Bits of the last broken byte: %d"),
                                   Formatted(tx_length2::kLowNibble, "Low Nibble of Complete Bytes: %02X"),
                                   kEnd};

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
    if (address < 0 || static_cast<std::size_t>(address) >= ::kRegisterCount) return nullptr;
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

namespace {

// Every register once: its address, its name and its fields.
struct RegisterRow {
    S32 address;
    const char* name;
    BitFieldList fields;
};
constexpr RegisterRow kRegisters[] = {
    {chip_status::kAddress, "Chip Status Control", List(kChipStatusControl)},
    {iso_control::kAddress, "ISO Control", List(kIsoControl)},
    {iso14443b_tx_options::kAddress, "ISO14443B TX options", List(kIso14443bTxOptions)},
    {iso14443a_options::kAddress, "ISO14443A high bit rate options", List(kIso14443aOptions)},
    {kTxTimerHigh, "TX timer setting, H-byte", kNoList},
    {kTxTimerLow, "TX timer setting, L-byte", kNoList},
    {kTxPulseLength, "TX pulse-length control", kNoList},
    {rx_no_response_wait::kAddress, "RX no response wait", kNoList},
    {rx_wait::kAddress, "RX wait time", kNoList},
    {modulator::kAddress, "Modulator and SYS_CLK control", List(kModulatorControl)},
    {rx_special::kAddress, "RX Special Setting", List(kRxSpecialSetting)},
    {kRegulatorControl, "Regulator and I/O control", kNoList},
    {irq_status::kAddress, "IRQ status", List(kIrqStatus)},
    {irq_mask::kAddress, "Collision position and interrupt mask register", List(kInterruptMask)},
    {collision_position::kAddress, "Collision position", kNoList},
    {kRssiLevels, "RSSI levels and oscillator status", kNoList},
    {special_function::kAddress, kSpecialFunction, List(kSpecialFunctionFields)},
    {kSpecialFunction2, kSpecialFunction, kNoList},
    {kRam12, "RAM_12", kNoList},
    {kRam13, "RAM_13", kNoList},
    {kFifoIrqLevels, "Adjustable FIFO IRQ Levels Register", kNoList},
    {kReserved15, kReserved, kNoList},
    {kNfcLowFieldLevel, "NFC Low Field Detection Level", kNoList},
    {kNfcId1, "NFCID1 Number (up to 10 bytes wide)", kNoList},
    {kNfcTargetLevel, "NFC Target Detection Level", kNoList},
    {nfc_target_protocol::kAddress, "NFC Target Protocol", List(kNfcTargetProtocol)},
    {kTest1A, "Test Register_1A. Preset 0x00", kNoList},
    {kTest1B, "Test Register_1B. Preset 0x00", kNoList},
    {fifo_status::kAddress, "FIFO status", List(kFifoStatus)},
    {tx_length1::kAddress, "TX length byte1", List(kTxLength1)},
    {tx_length2::kAddress, "TX length byte2", List(kTxLength2)},
    {kFifo, "FIFO I/O register", kNoList},
};
static_assert(sizeof kRegisters / sizeof kRegisters[0] == ::kRegisterCount, "one row per register");

// The rows placed by address; a row given twice or missing fails the build.
template <class T, class Pick> constexpr std::array<T, ::kRegisterCount> ByAddress(Pick pick) {
    std::array<T, ::kRegisterCount> out{};
    std::array<bool, ::kRegisterCount> placed{};
    for (const RegisterRow& row : kRegisters) {
        const auto at = static_cast<std::size_t>(row.address);
        if (placed[at]) throw "a register given twice";
        placed[at] = true;
        out[at] = pick(row);
    }
    return out;
}

// Placed at compile time, so that a register given twice stops the build.
constexpr auto kNamesByAddress = ByAddress<const char*>([](const RegisterRow& row) { return row.name; });
constexpr auto kFieldsByAddress = ByAddress<BitFieldList>([](const RegisterRow& row) { return row.fields; });

} // namespace

const std::array<const char*, ::kRegisterCount> RegisterNames = kNamesByAddress;
const std::array<BitFieldList, ::kRegisterCount> RegisterBitFields = kFieldsByAddress;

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
