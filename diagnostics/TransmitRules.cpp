// Loading and sending a frame: the transmit command first, then TX length,
// then the FIFO bytes, after a Reset FIFO; the length as the chip reads it.
#include "diagnostics/ChipFacts.h"
#include "diagnostics/RuleChecks.h"
#include "diagnostics/RuleSupport.h"
#include "trf7970a/ChipCodes.h"

namespace diag::checks {

namespace {

using namespace trf_codes;

struct TxLength {
    U8 byte1 = 0, byte2 = 0;
    // 1D holds the upper bits and the high nibble of 1E the lowest four: 1D=01 1E=20 gives 18. A
    // broken last byte comes on top of the whole ones, so 1E=21 gives 19.
    U32 Declared() const { return (static_cast<U32>(byte1) << 4 | byte2 >> 4) + (byte2 & 0x01); }
    bool Broken() const { return (byte2 & 0x01) != 0; }
    std::string Text() const { return "1D=" + Hex(byte1) + " 1E=" + Hex(byte2); }
};

// Takes the registers as they stand when the rule runs, not as they were at the transmit command.
// An unknown register counts as 0.
TxLength LengthNow(const Trace& trace) {
    return {trace.Value(kTxLength1).value_or(0), trace.Value(kTxLength2).value_or(0)};
}

// How a firmware most likely came to the length it wrote for `loaded` bytes.
std::string LengthMistake(const TxLength& l, U32 loaded) {
    // The bytes a correct length would have: 18 loaded bytes give high 0x01 for 1D and low 0x20
    // for 1E. The checks below run in order and the first match names the mistake.
    const U8 high = static_cast<U8>(loaded >> 4), low = static_cast<U8>((loaded & 0x0F) << 4);
    // For 18 bytes this is 1D=12 1E=00, which the chip reads as 288.
    if (l.byte1 == loaded && l.byte2 == 0)
        return "the byte count went into 1D as it is, which holds its high nibbles: the chip reads " +
               std::to_string(l.Declared()) + " bytes";
    if (l.byte1 == 0 && l.byte2 == loaded && loaded < 16)
        return "the byte count went into 1E unshifted; its bits 7-4 hold the low nibble, bit 0 marks a "
               "broken "
               "byte";
    // For 18 bytes this is 1D=20 1E=01.
    if (l.byte1 == low && l.byte2 == high) return "1D and 1E are swapped";
    return "the length does not match the bytes loaded";
}

// A frame the capture's end cut: nothing came after its last transaction.
bool CutByTheEnd(const Step& s, const Trace& trace) {
    // The trace's previous transaction is the latest one applied, so a frame whose last
    // transaction is not older than it had nothing after it.
    const std::optional<PastTransaction>& last = trace.Known().previous;
    return s.closedByEnd && !s.frame->transactions.empty() && last &&
           s.frame->transactions.back() >= last->mark.index;
}

} // namespace

// Reports a length that was written in time but is wrong. A transmit with no length at all is left
// to TxLengthMissing, so one mistake does not give two findings.
void TxLengthFormat(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    // A length written late, or an anticollision frame's, has a rule of its own.
    if (!sent || CutByTheEnd(s, trace) || !sent.frame->Has(trf::RfError::Length) || sent.tx->fifoBytes == 0 ||
        !(sent.tx->lengthBefore || sent.tx->lengthAfter) || sent.tx->fifoBeforeLength ||
        AnticollisionNvb(*sent.frame, *sent.tx))
        return;
    const TxLength l = LengthNow(trace);
    const U32 loaded = sent.tx->fifoBytes;
    Occurrence o =
        AtTransmit(s, sent,
                   "TX length says " + std::to_string(l.Declared()) + " bytes (" + l.Text() + ") but " +
                       std::to_string(loaded) + " were loaded into the FIFO: " + LengthMistake(l, loaded));
    o.brief = "TX length does not match the frames";
    out.Add(o);
}

// Relies on the flags that StartTx and ApplyWrite set: no length between the data of the transmit
// before and this command, and none while this one was armed. A command with no data loaded is
// skipped.
void TxLengthMissing(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    if (!sent || sent.tx->fifoBytes == 0 || sent.tx->lengthBefore || sent.tx->lengthAfter) return;
    Occurrence o = AtTransmit(s, sent,
                              "A frame was loaded with no TX length written since the frame before: the "
                              "chip clears 1D and 1E at the end of each transmission");
    // The first transmit's length may have been written before the capture began.
    if (sent.tx->firstInCapture) o.certainty = Certainty::Likely;
    o.brief = "frames go out without a TX length";
    out.Add(o);
}

// Needs both flags: data came first and a length followed while the transmit was armed. Without
// that later length the case is TxLengthMissing's. Delayed transmits are left out, as their start
// does not hang on the first FIFO byte.
void TxLengthLate(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    if (!sent || !sent.tx->fifoBeforeLength || !sent.tx->lengthAfter || sent.tx->Delayed()) return;
    Occurrence o = AtTransmit(s, sent,
                              "FIFO bytes were written before TX length: the chip starts sending with the "
                              "first FIFO byte, before it knows the length");
    o.brief = "TX length is written after the data";
    out.Add(o);
}

void TxBrokenByte(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    // With a protocol that is only assumed, the ISO Control bits could be wrong and the finding
    // with them, so the rule stays silent.
    if (!sent || !sent.tx->state.isoControl || !sent.tx->state.ReaderMode() || !trace.IsoControlExact())
        return;
    const TxLength l = LengthNow(trace);
    if (!l.Broken() || IsIso14443A(*sent.tx->state.isoControl)) return;
    Occurrence o = AtTransmit(s, sent,
                              "TX length " + l.Text() +
                                  " marks a broken last byte (1E bit 0), which only "
                                  "ISO14443A frames have");
    o.brief = "a broken last byte outside ISO14443A";
    out.Add(o);
}

// ApplyWrite sets pendingLoad when data arrives with nothing armed. The rule waits for the step
// that settles its fate: a transmit command, a reset, or a step without a transaction.
void TxWithoutCommand(const Step& s, const Trace& trace, Sink& out) {
    const Facts& f = trace.Known();
    if (!f.pendingLoad || s.kind == StepKind::Frame) return;
    const trf::Transaction* t = TransactionOf(s);
    const bool reset = t && (IsCommand(*t, kResetFifo) || IsCommand(*t, kSoftwareInitialization));
    const bool transmit = t && IsTransmitCommand(*t);
    // Other transactions decide nothing yet; the load stays pending and a later step reports it.
    if (t && !reset && !transmit) return;
    // A delayed transmit may have its data loaded first.
    if (transmit && (t->code & 0x02) != 0) return;
    Occurrence o;
    o.sample = f.pendingLoad->sample;
    o.transactions.push_back(At(*f.pendingLoad));
    // Here the data may still have gone out, so the finding is only likely; in the other branch
    // nothing could have sent it.
    if (transmit) {
        o.message = "FIFO bytes were loaded before the transmit command";
        o.certainty = Certainty::Likely;
        o.transactions.push_back(Of(*t));
    } else {
        o.message =
            std::string("FIFO bytes were loaded with no transmit command armed: they were never sent") +
            (reset ? " (the next reset discarded them)" : "");
        if (t) o.transactions.push_back(Of(*t));
    }
    o.brief = "the FIFO is loaded without a transmit command";
    out.Add(o);
}

// Must see the trace before this Reset FIFO is applied, because applying it disarms the transmit
// and the condition could no longer hold.
void ResetAfterTransmitCommand(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    const TxRecord* tx = trace.OpenTx();
    if (!t || !IsCommand(*t, kResetFifo) || !tx || !trace.Known().armed || tx->fifoBytes != 0) return;
    Occurrence o = AtTransaction(*t, "Reset FIFO came after the transmit command and before its data, which "
                                     "cancels the command");
    // The transmit command goes in front, so the transactions are listed in the order they
    // happened.
    o.transactions.insert(o.transactions.begin(), At(tx->command));
    o.brief = "Reset FIFO cancels the transmit command";
    out.Add(o);
}

void EofOutsideIso15693(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t || !IsCommand(*t, kNextSlot)) return;
    const std::optional<U8> iso = trace.Value(kIsoControl);
    // An unknown ISO Control gives no finding, and in NFC mode its low bits do not name a reader
    // protocol to compare with.
    if (!iso || (*iso & chip::kNfcMode) != 0 || IsIso15693(*iso)) return;
    Occurrence o = AtTransaction(*t, "End of frame / next slot (0x94) sent with ISO Control " + Hex(*iso) +
                                         ": the command is for ISO15693 only");
    o.brief = "the ISO15693 slot command is sent for another protocol";
    out.Add(o);
}

// fifoActivity is set by an RX interrupt or a FIFO read and cleared by Reset FIFO or Software
// Initialization, so its presence at a transmit command means neither came in between.
void NoResetBeforeTx(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    const Facts& f = trace.Known();
    if (!t || !IsTransmitCommand(*t) || !f.fifoActivity) return;
    Occurrence o =
        AtTransaction(*t, "Transmit with the previous answer still in the FIFO: no Reset FIFO (0x8F) "
                          "since it was received");
    o.transactions.insert(o.transactions.begin(), At(*f.fifoActivity));
    // A FIFO status count of 10 with 6 bytes read since leaves 4 unread, which proves that old
    // data was still there.
    if (f.fifoStatus && f.fifoStatus->count > f.fifoStatus->readSince) o.certainty = Certainty::Certain;
    o.brief = "frames go out without Reset FIFO";
    out.Add(o);
}

} // namespace diag::checks
