// The protocols' own frames: ISO14443A's short frames, anticollision and
// SELECT with their CRCs, Type 2 Tag writes; ISO15693's rate flags, slots
// and option-flag writes; the CRC of every other frame.
#include "diagnostics/ChipFacts.h"
#include "diagnostics/RuleChecks.h"
#include "diagnostics/RuleSupport.h"
#include "rf/Crc.h"
#include "trf7970a/ChipCodes.h"

namespace diag::checks {

namespace {

using namespace trf_codes;
constexpr std::size_t kSelectBytes = 7;   // SEL, NVB, UID CLn and BCC
// Two bytes more than kSelectBytes, the length of a CRC_A.
constexpr std::size_t kSelectWithCrc = 9; // ... with the CRC computed in software
// Compared with the first byte of the frame in Type2FourBit.
constexpr U8 kType2Write = 0xA2, kType2CompatibilityWrite = 0xA0, kType2Read = 0x30;
// The request itself opens the first of the 16 slots, which leaves 15 to be opened by an EOF.
constexpr U32 kSlotsAfterFirst = 15;
// The first limit is how long to wait before an EOF counts as missing, the second how long the tag
// needs before an EOF may come.
constexpr double kOptionEofWithinMs = kOptionWriteEofWithinMs, kOptionEofAfterMs = 10.0;
// ISO15693 request flags: two subcarriers, high data rate.
constexpr U8 kFlagTwoSubcarriers = 0x01, kFlagHighRate = 0x02;

// The ISO14443A frame a transmit command sent, with its ISO Control.
Sent Sent14443A(const Step& s, const Trace& trace) {
    // An unknown ISO Control gives an empty result, so callers that have tested the result may
    // dereference isoControl without a check of their own.
    const Sent sent = SentBy(s, trace);
    if (!sent || !sent.tx->state.isoControl || !IsIso14443A(*sent.tx->state.isoControl)) return {};
    return sent;
}

// Reads the first byte unchecked, so call it only for a frame already found to be a ShortFrame. A
// first byte other than 0x26 is named WUPA.
const char* ShortFrameName(const trf::RfFrame& frame) { return frame.bytes[0] == 0x26 ? "REQA" : "WUPA"; }

std::string Nvb(U8 nvb) { return "NVB " + Hex(nvb); }

} // namespace

void ShortFrameBits(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = Sent14443A(s, trace);
    // lastBits of 8 means the last byte went out whole. In the length the message advises, 1E=0x0F
    // has bit 0 set for a broken byte and 7 in the three bits above it.
    if (!sent || KindOf(*sent.frame) != TxKind::ShortFrame || sent.frame->lastBits != 8) return;
    Occurrence o = AtTransmit(s, sent,
                              std::string(ShortFrameName(*sent.frame)) +
                                  " sent as a whole byte: it is a short frame of 7 bits (TX length "
                                  "1D=0x00 1E=0x0F)");
    o.brief = "the REQA is sent as a whole byte";
    out.Add(o);
}

// ISO14443A is judged by the kind of frame, since some of its frames must go without a CRC. The
// other protocols are judged only when the chip's CRC is off.
void TxCrc(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    if (!sent || !sent.tx->state.isoControl || !sent.tx->state.ReaderMode()) return;
    const U8 iso = *sent.tx->state.isoControl;
    const trf::RfFrame& frame = *sent.frame;
    const std::string command = sent.tx->Crc() ? "0x91 (transmit with CRC)" : "0x90 (transmit without CRC)";
    const char* name = sent.tx->Crc() ? "0x91" : "0x90";
    if (IsIso14443A(iso)) {
        const TxKind kind = KindOf(frame);
        if ((kind == TxKind::ShortFrame || kind == TxKind::Anticollision) && sent.tx->Crc()) {
            Occurrence o = AtTransmit(
                s, sent,
                std::string(kind == TxKind::ShortFrame ? ShortFrameName(frame) : "Anticollision frame") +
                    " sent with " + command + ": it carries no CRC");
            o.key = "crc";
            o.brief = "ISO14443A frames go out with the wrong CRC setting";
            out.Add(o);
        }
        // A SELECT of nine bytes that already ends in a valid CRC_A is right to go out with 0x90.
        const bool softwareCrc =
            frame.bytes.size() == kSelectWithCrc && rf::HasValidCrc(rf::CrcKind::A, frame.bytes);
        // A frame shorter than seven bytes is not a whole SELECT, so a CRC is not asked of it.
        if (kind == TxKind::Select && frame.bytes.size() >= kSelectBytes && !sent.tx->Crc() && !softwareCrc) {
            Occurrence o = AtTransmit(s, sent, "SELECT sent with " + command + ": it needs its CRC_A");
            o.key = "select";
            o.brief = "ISO14443A frames go out with the wrong CRC setting";
            out.Add(o);
        }
        // Keeps the other ISO14443A frames away from the general check below, which would test
        // them against the wrong CRC.
        return;
    }
    // A frame of fewer than two bytes has no room for a CRC and is left alone.
    if (sent.tx->Crc() || frame.bytes.size() < 2) return;
    // ISO15693 and ISO14443B share CRC kind B here; only FeliCa has its own.
    const rf::CrcKind kind = IsFelica(iso) ? rf::CrcKind::Felica : rf::CrcKind::B;
    // A valid CRC at the end of the bytes means that software computed it, so transmitting without
    // the chip's CRC is right.
    if ((!IsIso15693(iso) && !IsIso14443B(iso) && !IsFelica(iso)) || rf::HasValidCrc(kind, frame.bytes))
        return;
    Occurrence o = AtTransmit(
        s, sent, FrameText(frame) + " sent with " + name + " (transmit without CRC) and no CRC in its bytes");
    o.key = "none";
    o.certainty = Certainty::Likely;
    o.brief = "frames go out without their CRC";
    out.Add(o);
}

// Works on two kinds of step: a transmit, where the setting is reported, and a received frame with
// a CRC error, which only adds evidence.
void RxCrc(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = Sent14443A(s, trace);
    if (sent) {
        const TxKind kind = KindOf(*sent.frame);
        // The verdict rests on a single bit of ISO Control, so it is given only when the trace
        // knows that register exactly.
        const U8 iso = *sent.tx->state.isoControl;
        if ((kind != TxKind::ShortFrame && kind != TxKind::Anticollision) || (iso & chip::kNoRxCrc) != 0 ||
            !trace.IsoControlExact())
            return;
        Occurrence o = AtTransmit(
            s, sent,
            std::string(kind == TxKind::ShortFrame ? ShortFrameName(*sent.frame) : "Anticollision frame") +
                " sent with ISO Control " + Hex(iso) + " (RX CRC on): the answer (" +
                (kind == TxKind::ShortFrame ? "ATQA" : "UID") +
                ") carries no CRC, so the chip reports a CRC error");
        o.brief = "RX CRC is on for answers that carry none";
        out.Add(o);
        return;
    }
    // The answer the chip flagged is more evidence of the same mistake.
    const std::optional<SentFrame>& last = trace.LastSent();
    // The CRC error counts only when the last frame sent was one whose answer has no CRC. After
    // any other frame it could be a real transmission error.
    if (s.kind != StepKind::Frame || s.frame->direction != rf::Direction::Rx || !last ||
        (last->kind != TxKind::ShortFrame && last->kind != TxKind::Anticollision) ||
        !s.frame->Has(trf::RfError::Crc))
        return;
    Occurrence o;
    // There is no message here: the occurrence only brings the frame along.
    o.evidenceOnly = true;
    o.frames.push_back(Of(*s.frame, s.frameIndex));
    out.Add(o);
}

void RxCrcSelect(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = Sent14443A(s, trace);
    // The reverse of RxCrc: after a SELECT the same bit should be clear, because the SAK does
    // carry a CRC.
    if (!sent || KindOf(*sent.frame) != TxKind::Select ||
        (*sent.tx->state.isoControl & chip::kNoRxCrc) == 0 || !trace.IsoControlExact())
        return;
    Occurrence o = AtTransmit(s, sent,
                              "SELECT sent with ISO Control " + Hex(*sent.tx->state.isoControl) +
                                  " (no RX CRC): the SAK comes with its two CRC bytes in the FIFO");
    o.brief = "the SAK is read with its CRC";
    out.Add(o);
}

void AnticollFraming(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = Sent14443A(s, trace);
    // Register 0x10 must have a known value at the transmit; if it is unknown, nothing is
    // reported.
    if (!sent || !AnticollisionNvb(*sent.frame, *sent.tx) || !sent.tx->special ||
        (*sent.tx->special & chip::kAnticollOff) == 0)
        return;
    Occurrence o = AtTransmit(s, sent,
                              "Anticollision frame sent with special function register 0x10 = " +
                                  Hex(*sent.tx->special) + ": bit 1 turns the anticollision framing off");
    o.brief = "anticollision framing is off";
    out.Add(o);
}

// Compares the length registers with what the NVB says: its high digit counts whole bytes, its low
// digit the bits that follow.
void AnticollLength(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = Sent14443A(s, trace);
    const std::optional<U8> loadedNvb = sent ? AnticollisionNvb(*sent.frame, *sent.tx) : std::nullopt;
    if (!loadedNvb) return;
    const U8 nvb = *loadedNvb;
    // A length register with no known value is taken as 0.
    const U8 byte1 = trace.Value(kTxLength1).value_or(0), byte2 = trace.Value(kTxLength2).value_or(0);
    // The count of whole bytes has 12 bits: 1D gives the upper eight, the high half of 1E the
    // lower four. In 1E, bit 0 marks a broken byte and bits 1 to 3 give its bits. So 1D=0x00
    // 1E=0x25 means 2 bytes and 2 bits, which fits NVB 0x22.
    const U32 complete = static_cast<U32>(byte1) << 4 | byte2 >> 4;
    const bool broken = (byte2 & 0x01) != 0;
    const unsigned bits = (byte2 >> 1) & 0x07;
    const unsigned wantBits = nvb & 0x07;
    // With no odd bits in the NVB the broken-byte flag must be clear, whatever the bit count
    // beside it says.
    const bool matches = complete == (nvb >> 4) && (wantBits != 0 ? broken && bits == wantBits : !broken);
    if (matches) return;
    // The NVB counts at most 15 whole bytes, which fit in the high half of 1E, so 1D stays 0. NVB
    // 0x43 gives 0x40 | (3 << 1) | 1 = 0x47, and NVB 0x20 gives 0x20.
    const U8 want1 = 0, want2 = static_cast<U8>((nvb & 0xF0) | (wantBits != 0 ? (wantBits << 1) | 1 : 0));
    Occurrence o = AtTransmit(s, sent,
                              "Anticollision frame with " + Nvb(nvb) + " but TX length 1D=" + Hex(byte1) +
                                  " 1E=" + Hex(byte2) + ": the length must match the NVB (1D=" + Hex(want1) +
                                  " 1E=" + Hex(want2) + ")");
    o.brief = "anticollision frames have the wrong length";
    out.Add(o);
}

void AnticollNvb(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = Sent14443A(s, trace);
    const std::optional<U8> loadedNvb = sent ? AnticollisionNvb(*sent.frame, *sent.tx) : std::nullopt;
    if (!loadedNvb) return;
    const U8 nvb = *loadedNvb;
    // After a collision at 0x43, an NVB of 0x23 has had the two bytes for SEL and NVB taken off
    // and is reported; 0x43 is right. The test for at least 0x20 keeps the unsigned subtraction
    // from wrapping.
    const std::optional<U32>& position = trace.Known().collisionPosition;
    std::string message;
    if (nvb < 0x20)
        message = "Anticollision frame with " + Nvb(nvb) +
                  ": the NVB counts SEL and NVB themselves, so it is at "
                  "least 0x20";
    else if (position && *position >= 0x20 && nvb == *position - 0x20)
        message = "Anticollision frame with " + Nvb(nvb) + " after a collision at position " +
                  Hex(*position) + ": the collision position counts the SEL and NVB bytes, so the NVB is " +
                  Hex(*position);
    // An empty message means that neither mistake was found.
    if (message.empty()) return;
    Occurrence o = AtTransmit(s, sent, message);
    o.brief = "the NVB after a collision is wrong";
    out.Add(o);
}

void CollisionPositionLost(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    const Facts& f = trace.Known();
    // collisionPending marks a collision whose position has not been read yet. Without one, a FIFO
    // reset loses nothing.
    if (!t || !IsCommand(*t, kResetFifo) || !f.collisionPending) return;
    Occurrence o = AtTransaction(*t, "Reset FIFO after a collision, before the collision position (0x0E) was "
                                     "read: the reset clears it");
    o.transactions.insert(o.transactions.begin(), At(*f.collisionPending));
    o.brief = "the collision position is lost";
    out.Add(o);
}

void Type2FourBit(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = Sent14443A(s, trace);
    // Both the tag type and the value of register 0x10 must be known, since the same command bytes
    // mean other things to other tags.
    if (!sent || !trace.Known().tagIsType2 || !sent.tx->special || sent.frame->bytes.empty()) return;
    const U8 command = sent.frame->bytes[0];
    const bool fourBit = (*sent.tx->special & chip::kFourBitRx) != 0;
    Occurrence o;
    // The setting has to follow the command: a WRITE is answered by a 4-bit ACK, a READ by whole
    // bytes. Both mistakes share one brief, and the keys keep them apart.
    if ((command == kType2Write || command == kType2CompatibilityWrite) && !fourBit) {
        o = AtTransmit(s, sent,
                       "Type 2 Tag WRITE sent with 4-bit receive off (register 0x10 bit 2): the 4-bit "
                       "ACK is not received");
        o.key = "write";
    } else if (command == kType2Read && fourBit) {
        o = AtTransmit(s, sent,
                       "Type 2 Tag READ sent with 4-bit receive on (register 0x10 bit 2): it garbles the "
                       "16 bytes that come back");
        o.key = "read";
    } else {
        // Other commands, and these with the right setting, give no occurrence.
        return;
    }
    o.brief = "4-bit receive is set wrong for Type 2 Tag commands";
    out.Add(o);
}

void Iso15693RateFlags(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    if (!sent || !sent.tx->state.isoControl || !IsIso15693(*sent.tx->state.isoControl) ||
        !trace.IsoControlExact() || sent.frame->bytes.empty())
        return;
    const U8 iso = *sent.tx->state.isoControl, flags = sent.frame->bytes[0];
    // The two bits sit in different places: high rate is 0x02 on both sides, but two subcarriers
    // is 0x01 in the flags and 0x04 in ISO Control. Flags 0x02 want 0x02, and flags 0x03 want
    // 0x06. The other request flags are not looked at.
    const U8 want = static_cast<U8>(((flags & kFlagHighRate) != 0 ? 0x02 : 0) |
                                    ((flags & kFlagTwoSubcarriers) != 0 ? 0x04 : 0));
    if ((iso & 0x06) == want) return;
    auto describe = [](bool high, bool two) {
        return std::string(high ? "the high" : "the low") + " data rate and " +
               (two ? "two subcarriers" : "one subcarrier");
    };
    // The advised value replaces only the two rate bits and keeps the rest: ISO Control 0x80 with
    // a wanted 0x02 becomes 0x82.
    Occurrence o = AtTransmit(s, sent,
                              "ISO15693 request flags " + Hex(flags) + " ask for " +
                                  describe((flags & kFlagHighRate) != 0, (flags & kFlagTwoSubcarriers) != 0) +
                                  ", but ISO Control " + Hex(iso) + " receives " +
                                  describe((iso & 0x02) != 0, (iso & 0x04) != 0) + ": set ISO Control " +
                                  Hex((iso & ~0x06u) | want));
    // The key joins both values, so each pairing of flags and ISO Control counts separately.
    o.key = Hex(flags) + Hex(iso);
    o.brief = "the request flags ask for another data rate than ISO Control receives";
    out.Add(o);
}

void Iso15693SlotsEof(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    const Facts& f = trace.Known();
    // Runs at the next transmit, when the count of closed slots for the earlier inventory is
    // final. Fifteen or more is complete.
    if (!sent || !f.inventory16 || f.slotsClosed >= kSlotsAfterFirst) return;
    Occurrence o = AtTransmit(s, sent,
                              "16-slot inventory followed by " + std::to_string(f.slotsClosed) +
                                  " EOF commands (0x94) before the next request: each of the 15 slots "
                                  "after the first needs one");
    // Moves the occurrence from the request being sent now back to the inventory that was cut
    // short.
    o.sample = f.inventory16->sample;
    o.frames.insert(o.frames.begin(), *f.inventory16);
    o.brief = "16-slot inventories end before their last slot";
    out.Add(o);
}

void Iso15693NoResponseIrq(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    if (!sent || KindOf(*sent.frame) != TxKind::Inventory16) return;
    const std::optional<U8> mask = trace.Value(kCollisionAndMask);
    // An unknown mask register is not taken for a clear bit, so it gives no occurrence.
    if (!mask || (*mask & chip::kNoResponseIrq) != 0) return;
    Occurrence o = AtTransmit(s, sent,
                              "16-slot inventory with the no-response interrupt off (0x0D = " + Hex(*mask) +
                                  ", bit 0 clear): an empty slot gives no interrupt");
    o.brief = "empty slots give no interrupt";
    out.Add(o);
}

// Looks at each step while a write with the option flag is open, and ends in one of three ways:
// EOF too early, EOF missing, or nothing to say yet.
void Iso15693OptionEof(const Step& s, const Trace& trace, Sink& out) {
    const Facts& f = trace.Known();
    if (!f.optionWrite) return;
    const trf::Transaction* t = TransactionOf(s);
    // The 0.0 for a step without a transaction is only a filler, as both time tests below also ask
    // for t.
    const double ms = t ? trace.MillisBetween(f.optionWrite->sample, t->startSample) : 0.0;
    Occurrence o;
    if (t && IsCommand(*t, kNextSlot) && ms < kOptionEofAfterMs) {
        char after[32];
        // Three significant digits are kept, so 9.8765 is shown as 9.88 ms.
        std::snprintf(after, sizeof after, "%.3g ms", ms);
        o = AtTransaction(*t, std::string("The EOF (0x94) after a write with the option flag came ") + after +
                                  " after it; tags need about 10 ms to write first");
        o.key = "early";
        o.certainty = Certainty::Hint;
    } else if ((t && ms > kOptionEofWithinMs) || SentBy(s, trace)) {
        // Reached when the waiting time has run out or when another frame goes out first.
        o.message = "ISO15693 write with the option flag not followed by an EOF (0x94): the tag answers only "
                    "after it";
        o.sample = f.optionWrite->sample;
        // The step may have no transaction; the occurrence then rests on the write's frame alone.
        if (t) o.transactions.push_back(Of(*t));
    } else {
        return;
    }
    o.frames.insert(o.frames.begin(), *f.optionWrite);
    o.brief = "writes with the option flag get no EOF";
    out.Add(o);
}

} // namespace diag::checks
