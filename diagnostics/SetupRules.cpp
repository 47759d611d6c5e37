// The set-up a transmit goes out with: the field, ISO Control, the
// modulator, the NFC target level, what Software Initialization needs
// after it, and the time the tag gets to wake up.
#include "diagnostics/ChipFacts.h"
#include "diagnostics/RuleChecks.h"
#include "diagnostics/RuleSupport.h"
#include "trf7970a/ChipCodes.h"

namespace diag::checks {

namespace {

using namespace trf_codes;
// Bit 5 is set in this value, so IsIso14443A, IsIso14443B, IsIso15693 and IsFelica all say no to
// it.
constexpr U8 kIsoControlAfterInit = 0x21;
constexpr S32 kNfcTargetLevel = 0x18;
constexpr S32 kModulator = 0x09;
// The comparison is strict: a pause of exactly 1 ms is accepted.
constexpr double kSettleMs = 1.0;

// Keeps three significant digits: 0.04567 gives "0.0457 ms" and 4.998 gives "5 ms". The rules
// therefore compare the double and use this text for messages alone.
std::string Millis(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g ms", ms);
    return text;
}

// The frame a transmit command started in an RFID reader mode (or with ISO
// Control unknown, where that is the likely case).
Sent ReaderSent(const Step& s, const Trace& trace) {
    // A known ISO Control outside reader mode is turned away, an unknown one passes. Callers must
    // therefore test isoControl before they dereference it. The test of sent comes first because
    // tx may be null.
    const Sent sent = SentBy(s, trace);
    if (!sent || (sent.tx->state.isoControl && !sent.tx->state.ReaderMode())) return {};
    return sent;
}

} // namespace

void RfFieldOff(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = ReaderSent(s, trace);
    if (!sent) return;
    // Two questions in one optional: empty means the field's state is not known, and then nothing
    // is reported; a value of true means the field is on.
    const std::optional<bool> on = sent.tx->state.RfOn();
    if (!on || *on) return;
    const Facts& f = trace.Known();
    Occurrence o = AtTransmit(s, sent,
                              "The reader transmits while the RF field is off: Chip Status Control is " +
                                  Hex(*sent.tx->state.chipStatus) + ", its bit 5 (RF on) clear");
    // The switch-off counts only if it came before the transmit command. Off at index 40 and
    // transmit at 52 gives the time of 40; off at 60, while the frame was still running, gives the
    // transmit's own time.
    const U64 off =
        f.rfOff && f.rfOff->index < sent.tx->command.index ? f.rfOff->sample : sent.tx->command.sample;
    // Put in front of the transmit so the evidence reads in order of time.
    if (f.rfOff && f.rfOff->index < sent.tx->command.index)
        o.transactions.insert(o.transactions.begin(), At(*f.rfOff));
    // The write that left it off, where it is not the one that switched it off.
    const std::optional<Mark>& written = trace.Register(kChipStatusControl).write;
    // Comparing the indexes keeps one transaction from being listed twice when the last write is
    // also the one that switched the field off.
    if (written && (!f.rfOff || written->index != f.rfOff->index)) o.transactions.push_back(At(*written));
    o.brief = "the RF field was off from " + trace.TimeText(off);
    // Without ISO Control the reader mode is an assumption, so this occurrence is less sure than
    // the table's Certain.
    if (!sent.tx->state.isoControl) o.certainty = Certainty::Likely;
    out.Add(o);
}

// Uses SentBy and not ReaderSent, because 0x21 is an NFC mode value and ReaderSent drops known
// modes other than reader mode.
void IsoControlUnset(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    const Facts& f = trace.Known();
    // An empty optional also differs from 0x21, so an unknown ISO Control returns here as well.
    if (!sent || sent.tx->state.isoControl != kIsoControlAfterInit || sent.tx->state.isoControlAssumed ||
        f.isoControlWrite)
        return;
    const bool afterInit = f.init.has_value();
    // With no Software Initialization in the capture, a read of the register has to vouch for the
    // value. A write before the capture began cannot be ruled out, hence Likely below.
    if (!afterInit && !trace.Register(kIsoControl).read) return;
    Occurrence o =
        AtTransmit(s, sent,
                   std::string("The reader transmits with ISO Control at 0x21 (NFC mode), its value after "
                               "Software Initialization: it was never ") +
                       (afterInit ? "written since" : "written in the capture"));
    o.brief = "ISO Control was never set";
    if (!afterInit) o.certainty = Certainty::Likely;
    out.Add(o);
}

void Modulator27MHz(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = ReaderSent(s, trace);
    if (!sent) return;
    const SettingSeen& m = sent.tx->state.modulator;
    if (!m.value || (*m.value & chip::kCrystal27) == 0) return;
    // The message blames the initialization's default only when an initialization was seen and no
    // write to 0x09 was.
    const bool never = !trace.Register(kModulator).write && trace.Known().init;
    Occurrence o = AtTransmit(s, sent,
                              "Modulator and SYS_CLK control is " + Hex(*m.value) +
                                  " at transmit: bit 7 selects a 27.12 MHz crystal" +
                                  (never ? " (the value Software Initialization leaves: 0x09 was "
                                           "never written)"
                                         : ""));
    o.brief = "the modulator is set for a 27.12 MHz crystal";
    out.Add(o);
}

void ModulationDepth(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = ReaderSent(s, trace);
    if (!sent || !sent.tx->state.isoControl) return;
    const SettingSeen& m = sent.tx->state.modulator;
    // Judges a depth the driver wrote. A preset is left to ModulatorPreset if 0x09 was not
    // written, and to PresetOverwrite if an earlier write was lost.
    if (!m.value || m.preset || !trace.Register(kModulator).write) return;
    // Example: ISO Control 0x0C is ISO14443B, and modulator 0x01 leaves depth bits 001, which is
    // OOK, so the rule reports it. ISO15693 matches neither test below and stays silent.
    const U8 iso = *sent.tx->state.isoControl, depth = *m.value & chip::kDepthMask;
    std::string want;
    if (IsIso14443A(iso) && depth != chip::kDepthOok) want = "ISO14443A needs OOK 100% (bits 2-0 = 001)";
    if ((IsIso14443B(iso) || IsFelica(iso)) && depth != chip::kDepthAsk10)
        want = std::string(IsFelica(iso) ? "FeliCa" : "ISO14443B") + " needs ASK 10% (bits 2-0 = 000)";
    if (want.empty()) return;
    Occurrence o = AtTransmit(s, sent, "Modulator " + Hex(*m.value) + " at transmit: " + want);
    // One finding per ISO Control value, so 0x88 and 0x08 are told apart though both are
    // ISO14443A.
    o.key = Hex(iso);
    o.brief = "the modulation depth does not suit the protocol";
    out.Add(o);
}

void ModulatorPreset(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = ReaderSent(s, trace);
    if (!sent || !trace.Known().isoControlWrite || !sent.tx->state.modulator.preset ||
        trace.Register(kModulator).write)
        return;
    Occurrence o = AtTransmit(s, sent,
                              "Modulator and SYS_CLK control (0x09) was not written after ISO Control: the "
                              "modulation depth is the protocol's preset");
    o.brief = "the modulator was left at its preset";
    out.Add(o);
}

void PresetOverwrite(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = SentBy(s, trace);
    const Facts& f = trace.Known();
    if (!sent || !f.isoControlWrite) return;
    // 0x0B is left out: TI's own reader firmware writes it once, before ISO Control.
    for (S32 reg = 0x02; reg <= 0x0A; ++reg) {
        const RegisterSeen& seen = trace.Register(reg);
        // Passes over a register that was not written, was written after ISO Control, or does not
        // hold a preset now. With 0x09 written at index 10 and ISO Control at 12 the check goes
        // on; the other way round it skips.
        if (!seen.write || seen.write->index > f.isoControlWrite->index || !trace.Preset(reg)) continue;
        const std::optional<U8> preset = trace.Value(reg);
        // A preset equal to the written value lost nothing. An unknown preset is still reported,
        // without its value in the message.
        if (preset && *preset == seen.written) continue;
        Occurrence o = AtTransmit(s, sent,
                                  "Register " + RegisterText(reg) + " was set to " + Hex(seen.written) +
                                      " before ISO Control was written: that write put the protocol's "
                                      "preset back" +
                                      (preset ? " (" + Hex(*preset) + ")" : ""));
        // Keyed by register, so one transmit can yield a separate finding for each lost setting.
        o.key = Hex(static_cast<U32>(reg));
        o.brief = "a setting written before ISO Control was lost";
        o.transactions.insert(o.transactions.begin(), {At(*seen.write), At(*f.isoControlWrite)});
        out.Add(o);
    }
}

void NfcTargetLevel(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = ReaderSent(s, trace);
    if (!sent || !sent.tx->state.isoControl) return;
    const RegisterSeen& seen = trace.Register(kNfcTargetLevel);
    if (!seen.write || seen.written == 0) return;
    Occurrence o = AtTransmit(s, sent,
                              "NFC Target Detection Level (0x18) is " + Hex(seen.written) +
                                  " in reader mode, where the TRF7970A erratum asks for 0x00");
    o.transactions.insert(o.transactions.begin(), At(*seen.write));
    o.brief = "the NFC target detection level is not 0 in reader mode";
    out.Add(o);
}

void NfcTargetLevelUnset(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = ReaderSent(s, trace);
    // Needs an initialization in the capture, as a write before the capture would go unseen.
    // NfcTargetLevel requires a write to 0x18, so the two do not report the same transmit.
    if (!sent || !trace.Known().init || trace.Register(kNfcTargetLevel).write) return;
    Occurrence o = AtTransmit(s, sent,
                              "NFC Target Detection Level (0x18) was not cleared after Software "
                              "Initialization before the reader transmitted");
    o.brief = "the NFC target detection level was never cleared";
    out.Add(o);
}

void SoftInitSettle(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    const Facts& f = trace.Known();
    if (!t || !f.init) return;
    // The step arrives before the trace takes it in, so a count of 0 marks the first transaction
    // after the initialization.
    if (f.sinceInit == 0 && !IsCommand(*t, kIdle)) {
        Occurrence o = AtTransaction(*t, "Software Initialization (0x83) is not followed by Idle (0x80)");
        o.key = "idle";
        o.transactions.insert(o.transactions.begin(), At(*f.init));
        o.brief = "Software Initialization is not followed by Idle";
        out.Add(o);
    }
    const double ms = trace.MillisBetween(f.init->end, t->startSample);
    // For the same reason configuredAfterInit is still false at the first configuring transaction.
    // A register write 0.2 ms after the initialization can raise both occurrences, and the keys
    // keep them as two findings.
    if (!f.configuredAfterInit && Configures(*t) && ms < kSettleMs) {
        Occurrence o =
            AtTransaction(*t, "The chip is configured " + Millis(ms) +
                                  " after Software Initialization; drivers wait 1 ms for it to settle");
        o.key = "pause";
        o.transactions.insert(o.transactions.begin(), At(*f.init));
        o.brief = "no pause after Software Initialization";
        out.Add(o);
    }
}

void Supply5V(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t || !t->IsWrite()) return;
    const std::optional<U8> v = ByteFor(*t, kChipStatusControl);
    const std::optional<U8> before = trace.Value(kChipStatusControl);
    // Reports the moment the field goes on: 0x21 has both bits and counts, 0x20 does not. If the
    // trace already holds the field as on, the write is passed over; an unknown earlier value is
    // not.
    if (!v || (*v & chip::kRfOn) == 0 || (*v & chip::kFiveVolts) == 0 ||
        (before && (*before & chip::kRfOn) != 0))
        return;
    Occurrence o = AtTransaction(*t, "The field goes on with Chip Status Control " + Hex(*v) +
                                         ": bit 0 selects a 5 V supply, right only where VIN is 5 V");
    o.brief = "the 5 V supply is selected";
    out.Add(o);
}

void CollisionAvoidance(const Step& s, const Trace&, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t || t->kind != trf::TransactionKind::Command || !chip::IsCollisionAvoidance(t->code)) return;
    // Setting bit 7 shows the byte as sent on the bus, so code 0x04 reads 0x84, while the key
    // below keeps the bare code.
    Occurrence o = AtTransaction(*t, "Direct command " + Hex(static_cast<U32>(t->code) | 0x80) + " (" +
                                         t->name + ") does not work as expected on the TRF7970A (erratum)");
    o.key = Hex(static_cast<U32>(t->code));
    o.brief = "an RF collision avoidance command the chip does not carry out";
    out.Add(o);
}

void GuardTime(const Step& s, const Trace& trace, Sink& out) {
    const Sent sent = ReaderSent(s, trace);
    if (!sent || !sent.tx->firstAfterRfOn || !sent.tx->rfOn || !sent.tx->state.isoControl) return;
    // Measured from the end of the transaction that switched the field on to the transmit command.
    // The guard depends on the protocol, which is why an unknown ISO Control returned above.
    const double ms = trace.MillisBetween(sent.tx->rfOn->end, sent.tx->command.sample);
    const double guard = chip::GuardTimeMs(*sent.tx->state.isoControl);
    if (ms >= guard) return;
    Occurrence o =
        AtTransmit(s, sent,
                   "The first request after the field went on (" + FrameText(*sent.frame) + ") came " +
                       Millis(ms) + " after it: tags need " + Millis(guard) + " to power up first");
    o.transactions.insert(o.transactions.begin(), At(*sent.tx->rfOn));
    o.brief = "the first request follows the field too soon";
    out.Add(o);
}

} // namespace diag::checks
