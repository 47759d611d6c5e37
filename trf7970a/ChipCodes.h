// The TRF7970A's numbers in one place: the bits of an access's first byte,
// the direct commands and the registers that carry the RF traffic.
#pragma once

#include <SdkTypes.h>

namespace trf_codes {

// The first byte of every access: a command, or a register address with its
// read and continuous bits.
constexpr S32 kCommandBit = 0x80;
constexpr S32 kReadBit = 0x40;
constexpr S32 kContinuousBit = 0x20;
constexpr S32 kCodeMask = 0x1F;

// Direct commands.
constexpr S32 kIdle = 0x00;
constexpr S32 kSoftwareInitialization = 0x03;
constexpr S32 kResetFifo = 0x0F;
constexpr S32 kTransmitWithoutCrc = 0x10; // 0x10-0x13: bit 0 with CRC, bit 1 delayed
constexpr S32 kTransmitWithCrc = 0x11;
constexpr S32 kDelayedTransmitWithCrc = 0x13;
constexpr S32 kNextSlot = 0x14;

// Registers.
constexpr S32 kChipStatusControl = 0x00;
constexpr S32 kIsoControl = 0x01;
constexpr S32 kIrqStatus = 0x0C;
constexpr S32 kCollisionAndMask = 0x0D; // bits 7-6: collision position bits 9-8
constexpr S32 kCollisionPosition = 0x0E;
constexpr S32 kSpecialFunction = 0x10; // bits 3-2 = 01: 4-bit receive
constexpr S32 kNfcId1 = 0x17;          // a continuous access parks here
constexpr S32 kFifoStatus = 0x1C;
constexpr S32 kTxLength1 = 0x1D;
constexpr S32 kTxLength2 = 0x1E;
constexpr S32 kFifo = 0x1F; // also the last register

} // namespace trf_codes
