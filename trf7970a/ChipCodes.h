// The TRF7970A's access codes: the bits of an access's first byte and the
// direct commands. The registers are laid out in RegisterLayout.h.
#pragma once

#include <SdkTypes.h>

#include "trf7970a/RegisterLayout.h"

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
constexpr S32 kBlockReceiver = 0x16;
constexpr S32 kEnableReceiver = 0x17;

// The registers that carry the RF traffic, by the names the code that
// follows it uses: aliases of the layout's addresses.
constexpr S32 kChipStatusControl = trf_layout::chip_status::kAddress;
constexpr S32 kIsoControl = trf_layout::iso_control::kAddress;
constexpr S32 kIrqStatus = trf_layout::irq_status::kAddress;
constexpr S32 kCollisionAndMask = trf_layout::irq_mask::kAddress;
constexpr S32 kCollisionPosition = trf_layout::collision_position::kAddress;
constexpr S32 kSpecialFunction = trf_layout::special_function::kAddress;
constexpr S32 kNfcId1 = trf_layout::kNfcId1;
constexpr S32 kFifoStatus = trf_layout::fifo_status::kAddress;
constexpr S32 kTxLength1 = trf_layout::tx_length1::kAddress;
constexpr S32 kTxLength2 = trf_layout::tx_length2::kAddress;
constexpr S32 kFifo = trf_layout::kFifo;

} // namespace trf_codes
