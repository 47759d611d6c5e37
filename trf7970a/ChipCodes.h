// The TRF7970A's access codes: the bits of an access's first byte and the
// direct commands. The registers are laid out in RegisterLayout.h.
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

} // namespace trf_codes
