// Interrupts and the FIFO: how the IRQ status is read and cleared, what
// follows the end of a transmission, and the FIFO count against what is
// read.
#include "diagnostics/ChipFacts.h"
#include "diagnostics/RuleChecks.h"
#include "diagnostics/RuleSupport.h"
#include "trf7970a/ChipCodes.h"

namespace diag::checks {

namespace {

using namespace trf_codes;
// Reads of one status in a row, within a time, that mean it is stuck.
constexpr U32 kStuckReads = 20;
// The message in `IrqNotCleared` spells out "2 ms", so the two have to change together; the number
// of reads is put in from its constant.
constexpr double kStuckWithinMs = 2.0;

struct IrqInRead {
    U8 value = 0;
    bool single = false; // nothing clocked after it
};

// Finds the first IRQ status byte anywhere in a read, so dumps that pass over the register count
// as well. It is `single` when it is the last byte clocked: in a read of 2 bytes from 0x0C it is
// byte 0 of 2, so it is not.
std::optional<IrqInRead> IrqOf(const Step& s) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t || !t->IsRead()) return std::nullopt;
    for (std::size_t i = 0; i < t->data.size(); ++i)
        if (t->data[i].reg == kIrqStatus)
            return IrqInRead{static_cast<U8>(t->data[i].value & 0xFF), i + 1 == t->data.size()};
    return std::nullopt;
}

// An ISO Control not known yet counts as an RFID mode, so the rules that ask still run. They stop
// only where the NFC bit is known to be set, as the interrupt bits are read here in their RFID
// meaning.
bool RfidMode(const Trace& trace) {
    const std::optional<U8> iso = trace.Value(kIsoControl);
    return !iso || (*iso & chip::kNfcMode) == 0;
}

// Zero for writes, because `FifoBytes` also serves for bytes loaded into the FIFO.
U32 FifoBytesRead(const trf::Transaction& t) { return t.IsRead() ? FifoBytes(t) : 0; }

} // namespace

void IrqSingleRead(const Step& s, const Trace&, Sink& out) {
    const std::optional<IrqInRead> irq = IrqOf(s);
    // The start address is checked too, so a longer dump that happens to end on the IRQ status is
    // not reported here.
    if (!irq || !irq->single || s.transaction->code != kIrqStatus) return;
    Occurrence o = AtTransaction(*s.transaction, "IRQ status read as a single byte: the chip needs one more "
                                                 "clock to clear it (a continuous read 0x6C with 2 bytes)");
    o.brief = "the IRQ status is read without the extra clock";
    out.Add(o);
}

// Compares this read with the one the trace remembers, which is still the previous one. A status
// of 0 or a changed one ends the check; an equal one can be reported in two ways, and one read may
// give both.
void IrqNotCleared(const Step& s, const Trace& trace, Sink& out) {
    const std::optional<IrqInRead> irq = IrqOf(s);
    const Facts& f = trace.Known();
    if (!irq || irq->value == 0 || !f.irq || f.irq->value != irq->value) return;
    // An event since the last read could have set the same bits afresh, so only a repeat without
    // one shows that the single-byte read left them set.
    if (f.irq->single && !f.eventSinceIrq) {
        Occurrence o =
            AtTransaction(*s.transaction, "IRQ status " + Hex(irq->value) +
                                              " read again with nothing new since: the single-byte "
                                              "read before did not clear it");
        o.transactions.insert(o.transactions.begin(), At(f.irq->mark));
        o.brief = "the IRQ status is not cleared";
        out.Add(o);
    }
    // The run in the trace does not include this read: 19 before it make this the 20th. Testing
    // for equality reports a long poll at that read and not again at the 21st.
    if (f.sameIrqRun + 1 == kStuckReads &&
        trace.MillisBetween(f.sameIrqRunStart, s.transaction->startSample) <= kStuckWithinMs) {
        Occurrence o = AtTransaction(*s.transaction, "IRQ status " + Hex(irq->value) + " read " +
                                                         std::to_string(kStuckReads) +
                                                         " times in a row within 2 ms: it stays set");
        // A key of its own keeps the polling apart from the finding above, with its own count and
        // evidence.
        o.key = "poll";
        o.brief = "the IRQ status stays set";
        out.Add(o);
    }
}

void IrqWrite(const Step& s, const Trace&, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t || !Writes(*t, kIrqStatus)) return;
    Occurrence o =
        AtTransaction(*t, "IRQ status (0x0C) written: it is read-only and is cleared by reading it");
    o.brief = "the IRQ status is written to clear it";
    out.Add(o);
}

// Only a continuous read that starts below 0x0C and gets as far as it is a dump here; one that
// starts at 0x0C is a read of the status itself. Without an answer awaited, nothing is reported.
void IrqConsumedByDump(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t || t->kind != trf::TransactionKind::ReadContinuous || t->code >= kIrqStatus || !IrqOf(s) ||
        !trace.Known().awaitingAnswer)
        return;
    Occurrence o = AtTransaction(*t, "A register dump from " + Hex(static_cast<U32>(t->code)) +
                                         " read the IRQ status while an answer was awaited, which clears the "
                                         "interrupt the driver waits for");
    o.brief = "a register dump swallows an interrupt";
    out.Add(o);
}

void IrqC0(const Step& s, const Trace& trace, Sink& out) {
    const std::optional<IrqInRead> irq = IrqOf(s);
    // Both bits have to be set, whatever the others are: 0xC0 and 0xE0 match, 0x80 or 0x40 alone
    // does not.
    if (!irq || (irq->value & (chip::kIrqTxEnd | chip::kIrqRx)) != (chip::kIrqTxEnd | chip::kIrqRx) ||
        !RfidMode(trace))
        return;
    Occurrence o = AtTransaction(*s.transaction, "IRQ status " + Hex(irq->value) +
                                                     ": end of TX and RX start set at once, so the TX-end "
                                                     "interrupt was handled after the answer began");
    o.brief = "the TX-end interrupt is handled too late";
    out.Add(o);
}

// Judged at the next status read rather than at the end of TX, since until then the reset can
// still come.
void IrqNoResetAfterTx(const Step& s, const Trace& trace, Sink& out) {
    const Facts& f = trace.Known();
    const std::optional<IrqInRead> irq = IrqOf(s);
    if (!irq || !f.txEndUnreset || !RfidMode(trace)) return;
    // The same status read again is a status not cleared, not a new one.
    if (f.irq && f.irq->value == irq->value && !f.eventSinceIrq) return;
    Occurrence o =
        AtTransaction(*s.transaction,
                      "The end of TX (IRQ 0x80) was not followed by Reset FIFO before the next status read");
    // The TX end goes in front as the earlier half of the evidence.
    o.transactions.insert(o.transactions.begin(), At(*f.txEndUnreset));
    o.brief = "no Reset FIFO between TX and RX";
    out.Add(o);
}

void FifoReadPastCount(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    const Facts& f = trace.Known();
    if (!t || !f.fifoStatus) return;
    const U32 n = FifoBytesRead(*t);
    const FifoStatusRead& status = *f.fifoStatus;
    // Reports only the read that crosses the count. With a count of 5 and 3 bytes read, a read of
    // 4 reaches 7 and is reported; the next one starts past 5 and is not. A read that ends exactly
    // at 5 passes.
    if (n == 0 || status.readSince > status.count || status.readSince + n <= status.count) return;
    Occurrence o = AtTransaction(*t, "FIFO status said " + std::to_string(status.count) +
                                         " bytes, the firmware read " + std::to_string(status.readSince + n) +
                                         ": on the TRF7970A the status holds the count itself (not N-1)");
    o.transactions.insert(o.transactions.begin(), At(status.mark));
    o.brief = "more is read from the FIFO than it holds";
    out.Add(o);
}

void FifoBytesDropped(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    const Facts& f = trace.Known();
    // Without a FIFO status there is no count to compare with. A status marked with a reception
    // error is left out, so throwing away a faulty answer is not reported.
    if (!t || !f.fifoStatus || f.fifoStatus->rxError || f.fifoStatus->readSince >= f.fifoStatus->count)
        return;
    // The three ways the FIFO gets emptied here. Until one of them comes, a later read may still
    // fetch the rest: 8 of 10 bytes read is reported only at this point.
    if (!IsCommand(*t, kResetFifo) && !IsCommand(*t, kSoftwareInitialization) && !IsTransmitCommand(*t))
        return;
    Occurrence o = AtTransaction(
        *t, "FIFO status said " + std::to_string(f.fifoStatus->count) + " bytes, the firmware read " +
                std::to_string(f.fifoStatus->readSince) + " before the FIFO was emptied");
    o.transactions.insert(o.transactions.begin(), At(f.fifoStatus->mark));
    o.brief = "bytes of the answer are dropped";
    out.Add(o);
}

void FifoReadUnsized(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    const Facts& f = trace.Known();
    // Applies only once the end of RX was seen, and any FIFO status read since then settles it,
    // whatever count it gave.
    if (!t || FifoBytesRead(*t) == 0 || !f.rxEnd || f.statusSinceRx) return;
    Occurrence o = AtTransaction(*t, "The FIFO was read after RX without reading FIFO status (0x1C) first: a "
                                     "fixed number of bytes is read, whatever came");
    o.brief = "the FIFO is read without its count";
    out.Add(o);
}

// Three separate checks: the overflow bit in a status read, a load that is too large, and a FIFO
// left undrained during RX. The last two set their own keys, so each is counted as a finding of
// its own.
void FifoOverflow(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t) return;
    const std::optional<U8> status = t->IsRead() ? ByteFor(*t, kFifoStatus) : std::nullopt;
    if (status && (*status & chip::kFifoOverflow) != 0) {
        Occurrence o = AtTransaction(*t, "FIFO status " + Hex(*status) + ": bit 7, FIFO overflow, is set");
        o.brief = "the FIFO overflows";
        out.Add(o);
    }
    const U32 loaded = t->IsWrite() ? FifoBytes(*t) : 0;
    // 127 bytes still fit; 128 are reported. Only the bytes of this one write are counted.
    if (loaded > chip::kFifoSize) {
        Occurrence o =
            AtTransaction(*t, std::to_string(loaded) + " bytes written into the FIFO at once; it holds 127");
        o.key = "tx";
        o.brief = "the FIFO overflows";
        out.Add(o);
    }
    const Facts& f = trace.Known();
    if (IrqOf(s) && f.fifoHighUnread) {
        Occurrence o =
            AtTransaction(*t, "The FIFO-level interrupt during RX (IRQ 0x60) was not followed by a FIFO "
                              "read before the next status read");
        o.key = "high";
        // Replaces the rule's own certainty for this case. `Checker::Add` takes it from the
        // occurrence that opens the finding.
        o.certainty = Certainty::Likely;
        o.transactions.insert(o.transactions.begin(), At(*f.fifoHighUnread));
        o.brief = "the FIFO is not drained while it fills";
        out.Add(o);
    }
}

} // namespace diag::checks
