// Does the chip answer, and does each access reach it whole: reads after
// Software Initialization against what the chip shows then, reads against
// what was written, and accesses that lost their data to the enable line.
#include "diagnostics/ChipFacts.h"
#include "diagnostics/RuleChecks.h"
#include "diagnostics/RuleSupport.h"
#include "trf7970a/ChipCodes.h"

namespace diag::checks {

namespace {

using namespace trf_codes;
// ResetValue uses each of these addresses as an index into the resetMismatch facts, so an address
// added here has to fit that array.
constexpr S32 kTellingRegisters[] = {0x00, 0x01, 0x09, 0x0B, 0x0D};
// InitRetry also spells this value out in its message text, so the two have to change together.
constexpr U8 kModulatorAfterInit = 0x91;
// Counts the current attempt too: InitRetry compares it with initRetries + 1, so two recorded
// retries are enough to reach it.
constexpr U32 kInitRetries = 3;

// The value one bit over in either direction: what a wrong SPI mode makes
// of a byte.
bool ShiftedByOneBit(U8 value, U8 expected) {
    // The casts drop the bit that leaves the byte. The bit that enters may be 0 or 1, so both are
    // tried: for 0x91 the matches are 0x48 and 0xC8 to the right, 0x22 and 0x23 to the left.
    const U8 right = static_cast<U8>(expected >> 1), left = static_cast<U8>(expected << 1);
    return value == right || value == (right | 0x80) || value == left || value == (left | 0x01);
}

// Whether the transaction ends the time in which a register still holds
// what Software Initialization left.
bool EndsResetState(const trf::Transaction& t, S32 reg) {
    // A write to the register itself ends it, and so does a write to ISO Control for the registers
    // that ISO Control presets. A new Software Initialization ends it as well, because a fresh
    // reset state begins there.
    return IsCommand(t, kSoftwareInitialization) || Writes(t, reg) ||
           (chip::IsPresetByIsoControl(reg) && Writes(t, kIsoControl));
}

// Gives an empty string for other values, so callers can append the result without a test.
std::string ValueNote(U8 value) {
    if (value == 0x00) return " (0x00: MISO reads nothing)";
    if (value == 0xFF) return " (0xFF: MISO is held high)";
    return "";
}

} // namespace

// The comparison itself is already in the facts as resetMismatch. This rule only picks the step at
// which to report it, which is when the register's reset state ends or when a step comes that has
// no transaction.
void ResetValue(const Step& s, const Trace& trace, Sink& out) {
    const Facts& f = trace.Known();
    const trf::Transaction* t = TransactionOf(s);
    // Without this, a frame step that has no transaction would pass the test in the loop and
    // report the mismatch too early.
    if (s.kind == StepKind::Frame) return;
    for (S32 reg : kTellingRegisters) {
        const auto& mismatch = f.resetMismatch[static_cast<std::size_t>(reg)];
        if (!mismatch || (t && !EndsResetState(*t, reg))) continue;
        Occurrence o;
        o.key = Hex(static_cast<U32>(reg));
        o.message = "Register " + RegisterText(reg) + " read " + Hex(mismatch->value) +
                    " after Software Initialization, where the chip shows " + Hex(mismatch->expected) +
                    ValueNote(mismatch->value);
        // The longer key keeps shifted readings apart from other wrong values of the same
        // register. An example is 0x48 read where 0x91 is expected.
        if (ShiftedByOneBit(mismatch->value, mismatch->expected)) {
            o.key += " shifted";
            o.message += ": " + Hex(mismatch->value) + " is " + Hex(mismatch->expected) +
                         " shifted by one bit, the mark of a wrong SPI mode";
        }
        o.brief = "the chip does not answer as it should after Software Initialization";
        o.sample = mismatch->mark.sample;
        // The initialization goes in before the read, so the transactions stand in the order they
        // happened. It is optional, and the occurrence is still reported without it.
        if (f.init) o.transactions.push_back(At(*f.init));
        o.transactions.push_back(At(mismatch->mark));
        out.Add(o);
    }
}

// Checks each data byte on its own, so one continuous read can add an occurrence for several
// registers.
void ReadBackMismatch(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t || !t->IsRead()) return;
    for (std::size_t i = 0; i < t->data.size(); ++i) {
        const trf::DataByte& byte = t->data[i];
        const std::optional<U8> held = trace.HeldValue(byte.reg);
        if (IsDummyAfterIrq(*t, i)) continue;
        // Without a known held value there is nothing to compare the read with.
        if (!held) continue;
        // Only the bits in the mask count. With a mask of 0x7F, for example, 0x80 read against
        // 0x00 written would be no mismatch.
        const U8 mask = chip::ReadBackMask(byte.reg), v = static_cast<U8>(byte.value & 0xFF);
        if ((v & mask) == (*held & mask)) continue;
        Occurrence o = AtTransaction(*t, "Register " + RegisterText(byte.reg) + " was written " + Hex(*held) +
                                             " but reads " + Hex(v) + ValueNote(v));
        o.key = Hex(static_cast<U32>(byte.reg));
        o.brief = "register reads do not give back what was written";
        // The write goes in front of the read that contradicts it. This takes for granted that a
        // held value comes with a recorded write.
        o.transactions.insert(o.transactions.begin(), At(*trace.Register(byte.reg).write));
        out.Add(o);
    }
}

// Needs no known write, unlike ReadBackMismatch: the measure is the earlier read the trace
// remembers. It therefore looks only at registers that chip::IsStatic accepts.
void ReadBackUnstable(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    if (!t || !t->IsRead()) return;
    const Facts& f = trace.Known();
    for (std::size_t i = 0; i < t->data.size(); ++i) {
        const trf::DataByte& byte = t->data[i];
        if (!chip::IsStatic(byte.reg) || IsDummyAfterIrq(*t, i)) continue;
        const RegisterSeen& seen = trace.Register(byte.reg);
        // The indexes give the order. With a read at 5 and a write at 8 the value may rightly have
        // changed, so the byte is skipped; with the write at 3 the two reads must agree.
        if (!seen.read || (seen.write && seen.write->index > seen.read->index)) continue;
        // A write to ISO Control presets these registers without addressing them, so it counts as
        // a write between the two reads.
        if (chip::IsPresetByIsoControl(byte.reg) && f.isoControlWrite &&
            f.isoControlWrite->index > seen.read->index)
            continue;
        const U8 mask = chip::ReadBackMask(byte.reg), v = static_cast<U8>(byte.value & 0xFF);
        if ((v & mask) == (seen.readValue & mask)) continue;
        Occurrence o =
            AtTransaction(*t, "Register " + RegisterText(byte.reg) + " read " + Hex(seen.readValue) +
                                  ", then " + Hex(v) + " with no write between");
        o.key = Hex(static_cast<U32>(byte.reg));
        o.brief = "the same register reads differently from one read to the next";
        o.transactions.insert(o.transactions.begin(), At(*seen.read));
        out.Add(o);
    }
}

void InitRetry(const Step& s, const Trace& trace, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    const Facts& f = trace.Known();
    // The 1 added is for the attempt being checked now: with initRetries at 1 the sum is 2 and the
    // rule stays quiet, with 2 it is 3 and the rule goes on. initCheckCounted keeps out further
    // reads after the same initialization.
    if (!t || !t->IsRead() || f.initCheckCounted || f.initRetries + 1 < kInitRetries) return;
    const std::optional<U8> v = ByteFor(*t, 0x09);
    // Once register 0x09 no longer holds its reset value, a reading other than 0x91 says nothing
    // about the initialization.
    if (!v || !trace.ResetValueHeld(0x09) || *v == kModulatorAfterInit) return;
    Occurrence o =
        AtTransaction(*t, "Software Initialization was repeated " + std::to_string(f.initRetries + 1) +
                              " times and register 0x09 never read 0x91 after it (last " + Hex(*v) + ")");
    o.brief = "the chip never answers its initialization check";
    out.Add(o);
}

// Waits for the end of the trace, so that the reads of all registers have been gathered in
// deadMask.
void MisoDead(const Step& s, const Trace& trace, Sink& out) {
    const Facts& f = trace.Known();
    if (s.kind != StepKind::End) return;
    U32 registers = 0;
    // m &= m - 1 clears the lowest set bit, so the loop runs once for each register: 0b1010
    // becomes 0b1000, then 0, which counts 2.
    for (U32 m = f.deadMask; m != 0; m &= m - 1)
        ++registers;
    // One register alone is too little to blame the line for.
    if (registers < 2) return;
    Occurrence o;
    o.message = std::to_string(registers) +
                " registers read 0x00 or 0xFF where they hold other values: MISO gives nothing of the chip";
    o.brief = "MISO gives nothing of the chip";
    o.sample = f.deadReads.front().sample;
    for (const Mark& m : f.deadReads)
        o.transactions.push_back(At(m));
    out.Add(o);
}

void RssiAllOnes(const Step& s, const Trace&, Sink& out) {
    const trf::Transaction* t = TransactionOf(s);
    // ByteFor gives an empty optional when the read does not cover 0x0F. That also compares
    // unequal to 0xFF, so such reads leave here.
    if (!t || !t->IsRead() || ByteFor(*t, 0x0F) != U8{0xFF}) return;
    Occurrence o =
        AtTransaction(*t, "RSSI levels and oscillator status (0x0F) read 0xFF, which the chip never "
                          "shows (bit 7 is not used): the read is not the chip's");
    o.brief = "a status read gives a value the chip cannot show";
    out.Add(o);
}

namespace {

// An access of the transaction before, whose window ended before its data.
const PastTransaction* EmptyAccessBefore(const Step& s, const Trace& trace) {
    // The verdict on an access falls at the transaction after it. A result other than null
    // therefore also means that the step has a transaction, which lets the callers dereference
    // s.transaction.
    const trf::Transaction* t = TransactionOf(s);
    const std::optional<PastTransaction>& p = trace.Known().previous;
    // A lone byte after a cut access is that access's data, in a window of its own.
    if (!t || !p || p->dataBytes != 0 || p->followsEmptyAccess) return nullptr;
    // Commands and error frames are no register accesses, so having no data bytes means nothing
    // for them.
    switch (p->kind) {
    case trf::TransactionKind::Read:
    case trf::TransactionKind::ReadContinuous:
    case trf::TransactionKind::Write:
    case trf::TransactionKind::WriteContinuous:
        return &*p;
    case trf::TransactionKind::Command:
    case trf::TransactionKind::ErrorFrame:
        return nullptr;
    }
    return nullptr;
}

// EmptyAccessBefore returns only reads and writes, so for its callers a kind that fails this test
// is a write.
bool IsReadKind(trf::TransactionKind kind) {
    return kind == trf::TransactionKind::Read || kind == trf::TransactionKind::ReadContinuous;
}

// A command byte without bit 7 decodes as a write address with no data. SplitWrite and
// CommandBitMissing use this test in opposite senses, so the same access is not reported by both.
bool LooksLikeCommand(const PastTransaction& p, const trf::Transaction& next) {
    return p.aloneInPacket && next.packet != p.packet &&
           chip::IsCommandWithoutBit(static_cast<S32>(p.firstWord & 0xFF));
}

// Places the occurrence at the earlier access, not at the transaction whose step brought it to
// light.
Occurrence AtPast(const PastTransaction& p, std::string message) {
    Occurrence o;
    o.message = std::move(message);
    o.sample = p.mark.sample;
    o.transactions.push_back(At(p.mark));
    return o;
}

} // namespace

void SplitRead(const Step& s, const Trace& trace, Sink& out) {
    const PastTransaction* p = EmptyAccessBefore(s, trace);
    if (!p || !IsReadKind(p->kind)) return;
    Occurrence o = AtPast(*p, "Read of register " + RegisterText(p->code) +
                                  " ended with its chip-select window before any data byte was clocked");
    o.key = Hex(static_cast<U32>(p->code));
    o.brief = "chip select goes high in the middle of register accesses";
    out.Add(o);
}

void SplitWrite(const Step& s, const Trace& trace, Sink& out) {
    const PastTransaction* p = EmptyAccessBefore(s, trace);
    if (!p || IsReadKind(p->kind) || LooksLikeCommand(*p, *s.transaction)) return;
    // Must match the condition in ByteAfterCommand, or the byte would be reported twice or not at
    // all.
    if (p->followsCommand && (p->firstWord & 0xFF) == 0x00) return; // a byte after a command: its own rule
    Occurrence o = AtPast(*p, "Write of register " + RegisterText(p->code) +
                                  " ended with its chip-select window before its data byte");
    o.key = Hex(static_cast<U32>(p->code));
    o.brief = "chip select goes high in the middle of register accesses";
    out.Add(o);
}

void CommandBitMissing(const Step& s, const Trace& trace, Sink& out) {
    const PastTransaction* p = EmptyAccessBefore(s, trace);
    if (!p || IsReadKind(p->kind) || !LooksLikeCommand(*p, *s.transaction)) return;
    const U32 byte = p->firstWord & 0xFF;
    // The low five bits are the command code. The size check guards the table lookup. A byte of
    // 0x0F gives index 15 and is reported with 0x8F as the right form.
    const std::size_t code = byte & 0x1F;
    const char* name = code < CommandNames.size() ? CommandNames[code] : "?";
    Occurrence o = AtPast(*p, Hex(byte) +
                                  " was sent alone, which the chip takes for a register address: the "
                                  "command " +
                                  name + " is " + Hex(byte | 0x80) + " (bit 7 set)");
    o.key = Hex(byte);
    o.brief = "a direct command went out without its command bit";
    out.Add(o);
}

void ByteAfterCommand(const Step& s, const Trace& trace, Sink& out) {
    const PastTransaction* p = EmptyAccessBefore(s, trace);
    if (!p || !p->followsCommand || (p->firstWord & 0xFF) != 0x00 || IsReadKind(p->kind)) return;
    Occurrence o = AtPast(*p, "A 0x00 byte follows a direct command in its window (the dummy clocks a "
                              "TRF7960 needs); the TRF7970A reads it as a register address");
    o.brief = "dummy bytes follow direct commands";
    out.Add(o);
}

} // namespace diag::checks
