// What the diagnostics know of the TRF7970A beyond its register tables: the
// values it shows after Software Initialization, what ISO Control presets,
// which codes and registers a driver has no business with, and the ISO
// Control a protocol is usually run with. All of it is constant data.
#pragma once

#include <optional>
#include <string>

#include <SdkTypes.h>

namespace diag::chip {

// Interrupt bits as the RFID modes read them.
constexpr U8 kIrqTxEnd = 0x80;
constexpr U8 kIrqRx = 0x40;
constexpr U8 kIrqFifo = 0x20;
constexpr U8 kIrqCrc = 0x10;
constexpr U8 kIrqParity = 0x08;
constexpr U8 kIrqFraming = 0x04;
constexpr U8 kIrqCollision = 0x02;
constexpr U8 kIrqNoResponse = 0x01;
constexpr U8 kIrqErrors = kIrqCrc | kIrqParity | kIrqFraming | kIrqCollision;

// Bits of the registers the rules read.
constexpr U8 kRfOn = 0x20;          // Chip Status Control
constexpr U8 kFiveVolts = 0x01;     // Chip Status Control: vrs5_3
constexpr U8 kHalfPower = 0x10;     // Chip Status Control
constexpr U8 kNfcMode = 0x20;       // ISO Control: NFC or card emulation
constexpr U8 kNoRxCrc = 0x80;       // ISO Control: the answer carries no CRC the chip checks
constexpr U8 kCrystal27 = 0x80;     // Modulator: a 27.12 MHz crystal
constexpr U8 kDepthMask = 0x07;     // Modulator: the modulation depth
constexpr U8 kDepthAsk10 = 0x00;    // Modulator: ASK 10 %
constexpr U8 kDepthOok = 0x01;      // Modulator: OOK 100 %
constexpr U8 kAnticollOff = 0x02;   // Special function 1: anticollision framing off
constexpr U8 kFourBitRx = 0x04;     // Special function 1: 4-bit receive
constexpr U8 kNoResponseIrq = 0x01; // Interrupt mask: the no-response interrupt
constexpr U8 kFifoOverflow = 0x80;  // FIFO status
constexpr U32 kFifoSize = 127;

// Time steps of the RX timers.
constexpr double kRxWaitStepUs = 9.44;      // RX wait time, 0x08
constexpr double kNoResponseStepUs = 37.76; // RX no response wait, 0x07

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
