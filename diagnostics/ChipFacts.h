// What the diagnostics know of the TRF7970A beyond its register tables: the
// values it shows after Software Initialization, what ISO Control presets,
// which codes and registers a driver has no business with, and the ISO
// Control a protocol is usually run with. All of it is constant data.
#pragma once

#include <optional>
#include <string>

#include <SdkTypes.h>

#include "trf7970a/RegisterLayout.h"

namespace diag::chip {

// The bits the rules read, as the register layout defines them.
namespace layout = trf_layout;
constexpr U8 Bits(layout::Field field) { return static_cast<U8>(field.Bits()); }

// Interrupt bits as the RFID modes read them.
constexpr U8 kIrqTxEnd = Bits(layout::irq_status::kEndOfTx);
constexpr U8 kIrqRx = Bits(layout::irq_status::kRx);
constexpr U8 kIrqFifo = Bits(layout::irq_status::kFifo);
constexpr U8 kIrqCrc = Bits(layout::irq_status::kCrc);
constexpr U8 kIrqParity = Bits(layout::irq_status::kParity);
constexpr U8 kIrqFraming = Bits(layout::irq_status::kFraming);
constexpr U8 kIrqCollision = Bits(layout::irq_status::kCollision);
constexpr U8 kIrqNoResponse = Bits(layout::irq_status::kNoResponse);
constexpr U8 kIrqErrors = kIrqCrc | kIrqParity | kIrqFraming | kIrqCollision;

constexpr U8 kRfOn = Bits(layout::chip_status::kRfOn);
constexpr U8 kFiveVolts = Bits(layout::chip_status::kSupply); // vrs5_3
constexpr U8 kHalfPower = Bits(layout::chip_status::kPower);
constexpr U8 kNfcMode = Bits(layout::iso_control::kNfc); // NFC or card emulation
constexpr U8 kNoRxCrc = Bits(layout::iso_control::kNoRxCrc);
constexpr U8 kCrystal27 = Bits(layout::modulator::kCrystal); // a 27.12 MHz crystal
constexpr U8 kDepthMask = Bits(layout::modulator::kModulation);
constexpr U8 kDepthAsk10 = 0x00; // ASK 10 %
constexpr U8 kDepthOok = 0x01;   // OOK 100 %
constexpr U8 kAnticollOff = Bits(layout::special_function::kFraming);
constexpr U8 kFourBitRx = static_cast<U8>(layout::special_function::kFourBitReceive
                                          << layout::special_function::kReceiveMode.shift);
constexpr U8 kNoResponseIrq = Bits(layout::irq_mask::kNoResponse);
constexpr U8 kFifoOverflow = Bits(layout::fifo_status::kOverflow);
constexpr U32 kFifoSize = 127;

// Time steps of the RX timers.
constexpr double kCarrierMHz = 13.56;
constexpr double kRxWaitStepUs = layout::rx_wait::kCarrierPeriodsPerStep / kCarrierMHz; // 9.44 us, 0x08
constexpr double kNoResponseStepUs =
    layout::rx_no_response_wait::kCarrierPeriodsPerStep / kCarrierMHz; // 37.76 us, 0x07

// What Software Initialization leaves in a register, as a register dump
// after it shows; none where the dump does not say.
std::optional<U8> ResetValue(S32 reg);
// The registers whose reset value tells a chip that answers from one that
// does not (the others change by themselves or with the protocol).
bool HasTellingResetValue(S32 reg);
// Registers that keep what was written until written again (or reset), so
// that reading back shows whether the write and the read work.
bool IsStatic(S32 reg);
// The protocol sub-settings (0x02-0x0B), which every ISO Control write
// replaces by the protocol's presets.
bool IsPresetByIsoControl(S32 reg);
// The bits of a register that a read gives back as written.
U8 ReadBackMask(S32 reg);
// What ISO Control presets a register to, where the datasheet says.
std::optional<U8> PresetValue(S32 reg, U8 isoControl);

// Direct commands the chip defines, and those it marks as not working.
bool IsDefinedCommand(S32 code);
bool IsCollisionAvoidance(S32 code);
// Registers a firmware never writes (read-only), never reads (write-only),
// or has no use for (reserved and test registers).
bool IsReadOnly(S32 reg);
bool IsWriteOnly(S32 reg);
bool IsReserved(S32 reg);
// An ISO Control value whose RFID protocol bits name no protocol.
bool IsReservedIsoMode(U8 isoControl);
// Codes a firmware may have sent as register addresses for want of the
// command bit (0x0F for 0x8F).
bool IsCommandWithoutBit(S32 firstByte);

// The ISO Control a protocol named on the command line stands for; its
// names, for help and errors.
std::optional<U8> IsoControlForProtocol(const std::string& name);
std::string ProtocolChoices();

// The least time between switching the field on and the first request.
double GuardTimeMs(U8 isoControl);

} // namespace diag::chip
