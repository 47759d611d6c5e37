// The TRF7970A's registers as the chip lays them out: every register's
// address and the bits of its fields. The transcript's texts, the chip model
// and the RF layer read register values only through these, so that a field
// means the same wherever it is shown or acted on.
#pragma once

#include <SdkTypes.h>

namespace trf_layout {

// A run of bits in a register: its value is (register >> shift) & mask.
struct Field {
    S32 shift;
    S32 mask;

    constexpr S32 Of(S32 value) const { return (value >> shift) & mask; }
    constexpr bool In(S32 value) const { return Of(value) != 0; }
    constexpr S32 Bits() const { return mask << shift; }
};

constexpr S32 kRegisterCount = 0x20;

// Registers without fields of their own, by address.
constexpr S32 kTxTimerHigh = 0x04;
constexpr S32 kTxTimerLow = 0x05;
constexpr S32 kTxPulseLength = 0x06;
constexpr S32 kRegulatorControl = 0x0B;
constexpr S32 kRssiLevels = 0x0F;
constexpr S32 kSpecialFunction2 = 0x11;
constexpr S32 kRam12 = 0x12;
constexpr S32 kRam13 = 0x13;
constexpr S32 kFifoIrqLevels = 0x14;
constexpr S32 kReserved15 = 0x15;
constexpr S32 kNfcLowFieldLevel = 0x16;
constexpr S32 kNfcId1 = 0x17; // a continuous access parks here
constexpr S32 kNfcTargetLevel = 0x18;
constexpr S32 kTest1A = 0x1A;
constexpr S32 kTest1B = 0x1B;
constexpr S32 kFifo = 0x1F; // also the last register: a continuous access stays on it

namespace chip_status {
constexpr S32 kAddress = 0x00;
constexpr Field kSupply{0, 0x01};
constexpr Field kReceiverEnable{1, 0x01};
constexpr Field kAgc{2, 0x01};
constexpr Field kRxInput{3, 0x01};
constexpr Field kPower{4, 0x01};
constexpr Field kRfOn{5, 0x01};
constexpr Field kDirectMode{6, 0x01};
constexpr Field kStandby{7, 0x01};
} // namespace chip_status

namespace iso_control {
constexpr S32 kAddress = 0x01;
constexpr Field kMode{0, 0x1F}; // the protocol and bit rate in RFID mode
constexpr Field kNfc{5, 0x01};  // NFC or card emulation rather than RFID
constexpr Field kDirect{6, 0x01};
constexpr Field kNoRxCrc{7, 0x01};
// With kNfc set, bits 4-0 read otherwise.
constexpr Field kNfcInitiator{4, 0x01};
constexpr Field kNfcActive{3, 0x01};
constexpr Field kNfcCardEmulation{2, 0x01};
constexpr Field kNfcRate{0, 0x03};     // NFC: 1 = 106, 2 = 212, 3 = 424 kbps
constexpr Field kNfcCardType{0, 0x03}; // card emulation: 0 = ISO14443A, 1 = ISO14443B
} // namespace iso_control

namespace iso14443b_tx_options {
constexpr S32 kAddress = 0x02;
constexpr Field kLayer4{0, 0x01};
constexpr Field kEgt{1, 0x01};
constexpr Field kSofLow{2, 0x01};
constexpr Field kSofHigh{3, 0x01};
constexpr Field kEof{4, 0x01};
constexpr Field kTxSpace{5, 0x07};
} // namespace iso14443b_tx_options

namespace iso14443a_options {
constexpr S32 kAddress = 0x03;
constexpr Field kRxParity{3, 0x01};
constexpr Field kTxParity{4, 0x01};
constexpr Field kTxBitRate{5, 0x03};
constexpr Field kSplitRates{7, 0x01};
} // namespace iso14443a_options

// The time after the end of a transmit at which the chip reports no
// response, in steps of 512 carrier periods (37.76 us).
namespace rx_no_response_wait {
constexpr S32 kAddress = 0x07;
constexpr Field kTime{0, 0xFF};
constexpr unsigned kCarrierPeriodsPerStep = 512;
} // namespace rx_no_response_wait

// The time after the end of a transmit during which the receiver is kept
// shut, in steps of 128 carrier periods (9.44 us).
namespace rx_wait {
constexpr S32 kAddress = 0x08;
constexpr Field kTime{0, 0xFF};
constexpr unsigned kCarrierPeriodsPerStep = 128;
} // namespace rx_wait

namespace modulator {
constexpr S32 kAddress = 0x09;
constexpr Field kModulation{0, 0x07};
constexpr Field kAnalogOut{3, 0x01};
constexpr Field kSysClk{4, 0x03};
constexpr Field kExternalModulation{6, 0x01};
constexpr Field kCrystal{7, 0x01};
} // namespace modulator

namespace rx_special {
constexpr S32 kAddress = 0x0A;
constexpr Field kAgcTime{0, 0x01};
constexpr Field kAgcLevel{1, 0x01};
constexpr Field kGainReduction{2, 0x03};
constexpr Field kBandpass100k{4, 0x01};
constexpr Field kBandpass450k{5, 0x01};
constexpr Field kBandpass200k{6, 0x01};
constexpr Field kBandpass110k{7, 0x01};
} // namespace rx_special

// In RFID mode bits 4-0 report reception errors; in NFC and card emulation
// the same bits report field and protocol events.
namespace irq_status {
constexpr S32 kAddress = 0x0C;
constexpr Field kNoResponse{0, 0x01};
constexpr Field kCollision{1, 0x01};
constexpr Field kFraming{2, 0x01};
constexpr Field kParity{3, 0x01};
constexpr Field kCrc{4, 0x01};
constexpr Field kFifo{5, 0x01};
constexpr Field kRx{6, 0x01};
constexpr Field kEndOfTx{7, 0x01};
constexpr Field kNfcCollisionAvoidancePending = kNoResponse;
constexpr Field kNfcCollisionAvoidanceDone = kCollision;
constexpr Field kNfcFieldChange = kFraming;
constexpr Field kNfcSddDone = kParity;
constexpr Field kNfcProtocolError = kCrc;
} // namespace irq_status

namespace irq_mask {
constexpr S32 kAddress = 0x0D;
constexpr Field kNoResponse{0, 0x01};
constexpr Field kCollision{1, 0x01};
constexpr Field kFramingParity{2, 0x03};
constexpr Field kCrc{4, 0x01};
constexpr Field kFifo{5, 0x01};
constexpr Field kCollisionHigh{6, 0x03}; // bits 9-8 of the collision position
} // namespace irq_mask

// Where a collision came: the bytes (bits 7-4) and bits (bits 3-0) of the
// frame before it, counted as an anticollision frame's NVB counts them.
namespace collision_position {
constexpr S32 kAddress = 0x0E;
constexpr Field kBytes{4, 0x0F};
constexpr Field kBits{0, 0x0F};
} // namespace collision_position

namespace special_function {
constexpr S32 kAddress = 0x10;
constexpr Field kSubcarrierPulses{0, 0x01};
constexpr Field kFraming{1, 0x01};
constexpr Field kReceiveMode{2, 0x03};
constexpr S32 kFourBitReceive = 1; // kReceiveMode's value for a 4-bit answer (ACK/NAK)
constexpr Field kNextSlot{4, 0x01};
constexpr Field kParityCheck{5, 0x01};
} // namespace special_function

namespace nfc_target_protocol {
constexpr S32 kAddress = 0x19;
constexpr Field kBitRate{0, 0x03};
constexpr Field kIso14443b{2, 0x01};
constexpr Field kPassive106{3, 0x01};
constexpr Field kFelica{4, 0x01};
constexpr Field kRfCollisionLevel{6, 0x01};
constexpr Field kRfWakeUpLevel{7, 0x01};
} // namespace nfc_target_protocol

namespace fifo_status {
constexpr S32 kAddress = 0x1C;
constexpr Field kCount{0, 0x7F};
constexpr Field kOverflow{7, 0x01};
} // namespace fifo_status

// TX length: complete bytes in twelve bits (byte 1, then byte 2's high
// nibble) and the bits of a broken last byte.
namespace tx_length1 {
constexpr S32 kAddress = 0x1D;
constexpr Field kHighNibbles{0, 0xFF};
} // namespace tx_length1

namespace tx_length2 {
constexpr S32 kAddress = 0x1E;
constexpr Field kBroken{0, 0x01};
constexpr Field kBrokenBits{1, 0x07};
constexpr Field kLowNibble{4, 0x0F};
} // namespace tx_length2

} // namespace trf_layout
