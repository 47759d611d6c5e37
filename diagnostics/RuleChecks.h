// The rule functions, one per row of the rule table, grouped by what they
// look at. Private to the rules.
#pragma once

#include "diagnostics/Rules.h"

namespace diag::checks {

// The link: does the chip answer, and does every access reach it whole.
void ResetValue(const Step&, const Trace&, Sink&);
void ReadBackMismatch(const Step&, const Trace&, Sink&);
// Works without a known write, so it can speak for registers that ReadBackMismatch has to pass
// over.
void ReadBackUnstable(const Step&, const Trace&, Sink&);
void InitRetry(const Step&, const Trace&, Sink&);
// Adds its occurrence only at the End step, so a caller that leaves that step out gets nothing
// from it.
void MisoDead(const Step&, const Trace&, Sink&);
void RssiAllOnes(const Step&, const Trace&, Sink&);
void SplitRead(const Step&, const Trace&, Sink&);
void SplitWrite(const Step&, const Trace&, Sink&);
// This rule, SplitRead, SplitWrite and ByteAfterCommand start from the same finding, an access
// that ended without data. Their conditions shut each other out in places, so a change to one
// needs a look at the others.
void CommandBitMissing(const Step&, const Trace&, Sink&);
void ByteAfterCommand(const Step&, const Trace&, Sink&);

// The set-up the chip transmits with.
void RfFieldOff(const Step&, const Trace&, Sink&);
void IsoControlUnset(const Step&, const Trace&, Sink&);
void Modulator27MHz(const Step&, const Trace&, Sink&);
void ModulationDepth(const Step&, const Trace&, Sink&);
void ModulatorPreset(const Step&, const Trace&, Sink&);
void PresetOverwrite(const Step&, const Trace&, Sink&);
void NfcTargetLevel(const Step&, const Trace&, Sink&);
void NfcTargetLevelUnset(const Step&, const Trace&, Sink&);
void SoftInitSettle(const Step&, const Trace&, Sink&);
void Supply5V(const Step&, const Trace&, Sink&);
void CollisionAvoidance(const Step&, const Trace&, Sink&);
void GuardTime(const Step&, const Trace&, Sink&);

// Loading and sending a frame.
void TxLengthFormat(const Step&, const Trace&, Sink&);
void TxLengthMissing(const Step&, const Trace&, Sink&);
void TxLengthLate(const Step&, const Trace&, Sink&);
void TxBrokenByte(const Step&, const Trace&, Sink&);
void TxWithoutCommand(const Step&, const Trace&, Sink&);
void ResetAfterTransmitCommand(const Step&, const Trace&, Sink&);
void EofOutsideIso15693(const Step&, const Trace&, Sink&);
void NoResetBeforeTx(const Step&, const Trace&, Sink&);

// Interrupts and the FIFO.
void IrqSingleRead(const Step&, const Trace&, Sink&);
void IrqNotCleared(const Step&, const Trace&, Sink&);
void IrqWrite(const Step&, const Trace&, Sink&);
void IrqConsumedByDump(const Step&, const Trace&, Sink&);
void IrqC0(const Step&, const Trace&, Sink&);
void IrqNoResetAfterTx(const Step&, const Trace&, Sink&);
void FifoReadPastCount(const Step&, const Trace&, Sink&);
void FifoBytesDropped(const Step&, const Trace&, Sink&);
void FifoReadUnsized(const Step&, const Trace&, Sink&);
void FifoOverflow(const Step&, const Trace&, Sink&);

// The protocols' own frames.
void ShortFrameBits(const Step&, const Trace&, Sink&);
void TxCrc(const Step&, const Trace&, Sink&);
// Besides full occurrences it adds some that are evidence only and have no message, so the Sink
// has to accept those.
void RxCrc(const Step&, const Trace&, Sink&);
// Looks at the same ISO Control bit as RxCrc but for SELECT, where the opposite setting is right.
void RxCrcSelect(const Step&, const Trace&, Sink&);
void AnticollFraming(const Step&, const Trace&, Sink&);
void AnticollLength(const Step&, const Trace&, Sink&);
// Judges the NVB itself, while AnticollLength takes the NVB as given and checks the length
// registers against it.
void AnticollNvb(const Step&, const Trace&, Sink&);
void CollisionPositionLost(const Step&, const Trace&, Sink&);
void Type2FourBit(const Step&, const Trace&, Sink&);
void Iso15693RateFlags(const Step&, const Trace&, Sink&);
// Reports at the transmit that follows the inventory, not at the inventory itself.
void Iso15693SlotsEof(const Step&, const Trace&, Sink&);
void Iso15693NoResponseIrq(const Step&, const Trace&, Sink&);
// Can report on a plain transaction as well as on a transmit, because the time that has passed is
// enough to show that the EOF is missing.
void Iso15693OptionEof(const Step&, const Trace&, Sink&);

} // namespace diag::checks
