/*
 * Folds the chip's transactions and RF frames into state the rules can query. Apply passes a
 * transaction to the command, write or read handler by its kind; these update the shared mFacts,
 * mSeen and the open transmit in mTx. ApplyFrame then classifies a transmitted frame, which TxOf
 * must first match to a record that StartTx made, so transactions have to be applied before the
 * frame they complete. Value, Preset, HeldValue and ResetValueHeld answer from this state together
 * with the model's shadow registers.
 */
#include "diagnostics/Trace.h"

#include "diagnostics/ChipFacts.h"
#include "trf7970a/ChipCodes.h"

namespace diag {

namespace {

using namespace trf_codes;

// Transmits kept for the frames they started, which come out after them.
constexpr std::size_t kRecentTransmits = 8;
// FIFO bytes of a transmit the rules look at: the frame's head.
constexpr std::size_t kLoadedKept = 16;

constexpr U8 kSelectCodes[] = {0x93, 0x95, 0x97};
// NVB counts whole bytes in its high nibble: 0x70 means seven, the full SELECT with UID and BCC. A
// smaller value announces only part of a UID.
constexpr U8 kNvbSelect = 0x70;
constexpr U8 kReqa = 0x26, kWupa = 0x52;
// ISO15693 request flags and the commands that write or lock.
constexpr U8 kFlagInventory = 0x04, kFlagOneSlot = 0x20, kFlagOption = 0x40;
constexpr U8 kInventory = 0x01;
constexpr U8 kWritingCommands[] = {0x21, 0x22, 0x24, 0x27, 0x28, 0x29, 0x2A};
// SAK bits: UID not complete (cascade), ISO14443-4.
constexpr U8 kSakNotType2 = 0x24;

template <std::size_t N> bool In(const U8 (&list)[N], U8 value) {
    for (U8 v : list)
        if (v == value) return true;
    return false;
}

U8 Low(U32 value) { return static_cast<U8>(value & 0xFF); }

} // namespace

// Judges by the first one or two bytes only. For ISO14443A, 0x93 0x20 is an Anticollision and 0x93
// 0x70 a Select; received and empty frames are Other.
TxKind KindOf(const trf::RfFrame& frame) {
    const std::vector<U8>& b = frame.bytes;
    if (frame.direction != rf::Direction::Tx || b.empty()) return TxKind::Other;
    switch (frame.protocol) {
    case rf::Protocol::Iso14443A:
        // The length must be exactly one, or a longer frame that happens to begin with 0x26 or
        // 0x52 would pass as a short frame.
        if (b.size() == 1 && (b[0] == kReqa || b[0] == kWupa)) return TxKind::ShortFrame;
        if (b.size() >= 2 && In(kSelectCodes, b[0]))
            return b[1] == kNvbSelect  ? TxKind::Select
                   : b[1] < kNvbSelect ? TxKind::Anticollision
                                       : TxKind::Other;
        return TxKind::Other;
    case rf::Protocol::Iso15693:
        if (b.size() < 2) return TxKind::Other;
        // The slot flag is tested only under the inventory flag, because bit 0x20 means something
        // else in other requests. Flags 0x06 with command 0x01 give Inventory16, flags 0x26 give
        // Other.
        if ((b[0] & kFlagInventory) != 0)
            return b[1] == kInventory && (b[0] & kFlagOneSlot) == 0 ? TxKind::Inventory16 : TxKind::Other;
        // Flags 0x42 with command 0x21 give OptionWrite; the same command with flags 0x02 is
        // Other.
        return (b[0] & kFlagOption) != 0 && In(kWritingCommands, b[1]) ? TxKind::OptionWrite : TxKind::Other;
    case rf::Protocol::Unknown:
    case rf::Protocol::Iso14443B:
    case rf::Protocol::Felica:
        return TxKind::Other;
    }
    return TxKind::Other;
}

// Tests the bytes loaded into the FIFO, not the frame's own as KindOf does, so a TX length that
// cuts the frame short does not hide an anticollision.
std::optional<U8> AnticollisionNvb(const trf::RfFrame& frame, const TxRecord& tx) {
    const std::vector<U8>& b = tx.loaded;
    if (frame.protocol != rf::Protocol::Iso14443A || b.size() < 2 || !In(kSelectCodes, b[0]) ||
        b[1] >= kNvbSelect)
        return std::nullopt;
    return b[1];
}

bool IsCommand(const trf::Transaction& t, S32 code) {
    return t.kind == trf::TransactionKind::Command && t.code == code;
}

// A range check, which relies on the four transmit codes lying next to each other.
bool IsTransmitCommand(const trf::Transaction& t) {
    return t.kind == trf::TransactionKind::Command && t.code >= kTransmitWithoutCrc &&
           t.code <= kDelayedTransmitWithCrc;
}

// The first matching byte wins if a transaction touches the register more than once.
std::optional<U8> ByteFor(const trf::Transaction& t, S32 reg) {
    for (const trf::DataByte& byte : t.data)
        if (byte.reg == reg) return Low(byte.value);
    return std::nullopt;
}

bool Writes(const trf::Transaction& t, S32 reg) { return t.IsWrite() && ByteFor(t, reg).has_value(); }

U32 FifoBytes(const trf::Transaction& t) {
    U32 n = 0;
    for (const trf::DataByte& byte : t.data)
        if (byte.reg == kFifo) ++n;
    return n;
}

// Position decides: the same register read anywhere but right behind the IRQ status counts as a
// real read.
bool IsDummyAfterIrq(const trf::Transaction& t, std::size_t i) {
    return i > 0 && i < t.data.size() && t.data[i].reg == kCollisionAndMask &&
           t.data[i - 1].reg == kIrqStatus;
}

bool Configures(const trf::Transaction& t) {
    switch (t.kind) {
    case trf::TransactionKind::Command:
        return t.code != kIdle;
    case trf::TransactionKind::Write:
    case trf::TransactionKind::WriteContinuous:
        // Only a write of exactly one byte is exempt; a longer write that starts at 0x0B or 0x18
        // still counts as configuring.
        return !(t.data.size() == 1 && (t.code == 0x0B || t.code == 0x18));
    case trf::TransactionKind::Read:
    case trf::TransactionKind::ReadContinuous:
        return true;
    case trf::TransactionKind::ErrorFrame:
        return false;
    }
    return false;
}

// The model is held by reference and must outlive this object. A sample rate of zero becomes 1, so
// the time conversions never divide by zero.
Trace::Trace(const trf::ChipModel& model, U32 sampleRate, U64 trigger, bool isoControlExact)
    : mModel(model), mRate(sampleRate == 0 ? 1 : sampleRate), mTrigger(trigger),
      mIsoControlExact(isoControlExact) {}

// Transaction indices give the order. With ISO Control written at index 12, the register counts as
// preset until it is written or read at an index above 12; a read ends it too, as it shows the
// real content.
bool Trace::Preset(S32 reg) const {
    if (!chip::IsPresetByIsoControl(reg) || !mFacts.isoControlWrite) return false;
    const RegisterSeen& seen = Register(reg);
    const U64 written = mFacts.isoControlWrite->index;
    const bool after =
        (seen.write && seen.write->index > written) || (seen.read && seen.read->index > written);
    return !after;
}

// The preset is asked first, because the model's shadow may still hold the value from before ISO
// Control replaced it. If ISO Control itself is unknown, the answer is none, not the old shadow.
std::optional<U8> Trace::Value(S32 reg) const {
    if (Preset(reg)) {
        const std::optional<U8> iso = mModel.Register(kIsoControl);
        return iso ? chip::PresetValue(reg, *iso) : std::nullopt;
    }
    if (const std::optional<U8> shadow = mModel.Register(reg)) return shadow;
    // The model forgets at Software Initialization; what is not seen since
    // holds what the initialization left.
    if (mFacts.init) return chip::ResetValue(reg);
    return std::nullopt;
}

bool Trace::IsoControlExact() const { return mIsoControlExact || !mModel.Mode().assumed; }

// Compares indices: an ISO Control write later than the register's own write voids the held value,
// while a register written after ISO Control keeps its own.
std::optional<U8> Trace::HeldValue(S32 reg) const {
    const RegisterSeen& seen = Register(reg);
    if (!seen.write || !chip::IsStatic(reg)) return std::nullopt;
    if (chip::IsPresetByIsoControl(reg) && mFacts.isoControlWrite &&
        mFacts.isoControlWrite->index > seen.write->index)
        return std::nullopt;
    return seen.written;
}

std::optional<U8> Trace::ResetValueHeld(S32 reg) const {
    if (!mFacts.init || !chip::HasTellingResetValue(reg) || Register(reg).write) return std::nullopt;
    // ISO Control changes these registers without a write of their own, so the check for a write
    // above does not catch it.
    if (chip::IsPresetByIsoControl(reg) && mFacts.isoControlWrite) return std::nullopt;
    if (reg == kIsoControl && mFacts.isoControlWrite) return std::nullopt;
    return chip::ResetValue(reg);
}

TransmitState Trace::StateNow() const {
    TransmitState s;
    s.chipStatus = Value(kChipStatusControl);
    s.isoControl = Value(kIsoControl);
    s.isoControlAssumed = mModel.Mode().assumed;
    // ISO Control presets the depth; the crystal and SYS_CLK bits stay, so
    // the last value the capture showed (or the reset value) still tells them.
    const bool preset = Preset(0x09);
    std::optional<U8> modulator = preset ? mModel.Register(0x09) : Value(0x09);
    if (preset && !modulator && mFacts.init) modulator = chip::ResetValue(0x09);
    // The flag beside the value tells users of the state that ISO Control has preset the register
    // since.
    s.modulator = {modulator, preset};
    s.noResponseWait = {Value(0x07), Preset(0x07)};
    s.rxWait = {Value(0x08), Preset(0x08)};
    return s;
}

// A frame belongs to the transmit whose command is its first transaction. The pointer leads into
// mRecentTx and dies when StartTx drops that record, so don't keep it across transactions.
const TxRecord* Trace::TxOf(const trf::RfFrame& frame) const {
    if (frame.direction != rf::Direction::Tx || frame.transactions.empty()) return nullptr;
    for (const TxRecord& r : mRecentTx)
        if (r.command.index == frame.transactions.front()) return &r;
    return nullptr;
}

// Samples are unsigned, so the smaller is taken from the larger and the sign added after. With the
// trigger at 1000 and a rate of 100, sample 900 gives -1.0.
double Trace::Seconds(U64 sample) const {
    const double d =
        sample >= mTrigger ? static_cast<double>(sample - mTrigger) : -static_cast<double>(mTrigger - sample);
    return d / mRate;
}

// Samples in reverse order give 0 instead of a huge unsigned difference. At a rate of 96000, 4800
// samples are 50 ms.
double Trace::MillisBetween(U64 from, U64 to) const {
    return to >= from ? static_cast<double>(to - from) * 1000.0 / mRate : 0.0;
}

std::string Trace::TimeText(U64 sample) const { return diag::TimeText(Seconds(sample)); }

void Trace::Apply(const trf::Transaction& t) {
    const Mark m{t.index, t.startSample, t.endSample, std::make_shared<const std::string>(t.summary)};
    switch (t.kind) {
    case trf::TransactionKind::Command:
        ApplyCommand(t, m);
        break;
    case trf::TransactionKind::Write:
    case trf::TransactionKind::WriteContinuous:
        ApplyWrite(t, m);
        break;
    case trf::TransactionKind::Read:
    case trf::TransactionKind::ReadContinuous:
        ApplyRead(t, m);
        break;
    case trf::TransactionKind::ErrorFrame:
        break;
    }
    // Checked at each transaction, whatever its kind, since no event marks the end of the wait.
    // Exactly 50 ms is still in time.
    if (mFacts.optionWrite &&
        MillisBetween(mFacts.optionWrite->sample, t.startSample) > kOptionWriteEofWithinMs)
        mFacts.optionWrite.reset();
    // Runs after the handler, which has just set init and zeroed sinceInit if this is the
    // initialization; that command is left out of its own count. Only the first transaction after
    // it can set idleAfterInit.
    if (mFacts.init && !IsCommand(t, kSoftwareInitialization)) {
        if (mFacts.sinceInit == 0 && IsCommand(t, kIdle)) mFacts.idleAfterInit = true;
        if (Configures(t)) mFacts.configuredAfterInit = true;
        ++mFacts.sinceInit;
    }
    PastTransaction past;
    past.mark = m;
    past.kind = t.kind;
    past.code = t.code;
    past.firstWord = t.firstWord;
    past.dataBytes = t.data.size();
    past.packet = t.packet;
    // After Software Initialization the facts are fresh and there is no previous transaction, so
    // the flags keep their defaults.
    if (mFacts.previous) {
        const PastTransaction& p = *mFacts.previous;
        past.followsEmptyAccess = p.dataBytes == 0 && p.kind != trf::TransactionKind::Command &&
                                  p.kind != trf::TransactionKind::ErrorFrame;
    }
    if (mFacts.previous && mFacts.previous->packet == t.packet) {
        past.aloneInPacket = false;
        past.followsCommand = mFacts.previous->kind == trf::TransactionKind::Command;
    }
    // Replaced last, as the flags above compare against the transaction before this one.
    mFacts.previous = past;
}

// Shared by Reset FIFO and Software Initialization. It also disarms the transmit, so a caller that
// needs the armed flag must read it first.
void Trace::EmptyFifo(const Mark&) {
    mFacts.fifoStatus.reset();
    mFacts.fifoActivity.reset();
    mFacts.fifoHighUnread.reset();
    mFacts.pendingLoad.reset();
    mFacts.armed = false;
}

void Trace::ApplyCommand(const trf::Transaction& t, const Mark& m) {
    switch (t.code) {
    case kSoftwareInitialization: {
        // The retry count is the one fact carried over the wipe: it spans several initializations
        // in a row.
        const U32 retries = mFacts.initRetries;
        mFacts = Facts();
        mFacts.initRetries = retries;
        mFacts.init = m;
        mFacts.rfOff = m; // the field is off after it
        mFacts.everArmedOrReset = true;
        mFacts.eventSinceIrq = true;
        // With no writes on record, ResetValueHeld can vouch for the reset values again. mRecentTx
        // is left alone, so a frame that comes out later still finds its transmit.
        mSeen = {};
        mTx.reset();
        EmptyFifo(m);
        return;
    }
    case kResetFifo: {
        // Worked out before EmptyFifo clears the armed flag. Once data has been loaded, a reset no
        // longer counts as cancelling the command.
        const bool cancels = mTx && mFacts.armed && mTx->fifoBytes == 0;
        if (cancels) mTx->resetBeforeData = true;
        mFacts.reset = m;
        mFacts.everArmedOrReset = true;
        mFacts.txEndUnreset.reset();
        mFacts.collisionPending.reset();
        mFacts.eventSinceIrq = true;
        EmptyFifo(m);
        // A second Reset FIFO finds nothing armed and so takes the flag back.
        mFacts.cancelled = cancels;
        return;
    }
    case kNextSlot:
        if (mFacts.inventory16) ++mFacts.slotsClosed;
        // This command is the EOF the write was waiting for.
        mFacts.optionWrite.reset();
        mFacts.awaitingAnswer = true;
        mFacts.eventSinceIrq = true;
        return;
    default:
        if (IsTransmitCommand(t)) StartTx(t, m);
        return;
    }
}

// Reads the old mTx and the flags about earlier transmits before it overwrites them; moving the
// assignments up would make each transmit its own predecessor.
void Trace::StartTx(const trf::Transaction& t, const Mark& m) {
    TxRecord r;
    r.command = m;
    r.code = t.code;
    r.state = StateNow();
    r.special = Value(kSpecialFunction);
    mFacts.previousTx = mTx ? std::optional<Mark>(mTx->command) : std::nullopt;
    // A length belongs to the next frame once the frame before has its data.
    const U64 previousEnd = !mTx ? 0 : mTx->lastLoad ? mTx->lastLoad->index : mTx->command.index;
    // If the transmit before had its command at index 20 and its last load at 24, a length written
    // at 22 was its own, while one at 26 belongs to this transmit.
    r.lengthBefore = mFacts.lengthWrite && (!mTx || mFacts.lengthWrite->index > previousEnd);
    r.firstAfterRfOn = mFacts.rfOn && !mFacts.txSinceRfOn;
    r.rfOn = mFacts.rfOn;
    r.firstInCapture = !mAnyTx;
    // Software Initialization clears mTx, so the first transmit after it counts as changed.
    r.stateChanged = !mTx || mTx->state != r.state;
    mAnyTx = true;
    mFacts.txSinceRfOn = true;
    mFacts.armed = true;
    mFacts.cancelled = false;
    mFacts.everArmedOrReset = true;
    mFacts.awaitingAnswer = true;
    mFacts.eventSinceIrq = true;
    mFacts.pendingLoad.reset();
    mTx = r;
    // From here the open transmit exists twice, as mTx and as the last entry of mRecentTx.
    // ApplyWrite changes mTx and copies it over that entry, which is what TxOf returns.
    mRecentTx.push_back(r);
    if (mRecentTx.size() > kRecentTransmits) mRecentTx.pop_front();
}

void Trace::ApplyWrite(const trf::Transaction& t, const Mark& m) {
    const U32 fifo = FifoBytes(t);
    if (fifo > 0) {
        mFacts.eventSinceIrq = true;
        // Data after a transmit command a reset cancelled is that command's, not a load of its own.
        if (!mFacts.armed && !mFacts.pendingLoad && mFacts.everArmedOrReset && !mFacts.cancelled)
            mFacts.pendingLoad = m;
        // A cancelled command still collects the data that follows it, so its record shows what
        // was loaded.
        if ((mFacts.armed || mFacts.cancelled) && mTx) {
            // Must come before the count grows below, since zero bytes so far is what marks the
            // first window.
            if (mTx->fifoBytes == 0) {
                mTx->firstWindowBytes = fifo;
                // A length in the same transaction is not late: one continuous write can carry the
                // length and the data.
                if (!mTx->lengthBefore && !mTx->lengthAfter && !Writes(t, kTxLength1) &&
                    !Writes(t, kTxLength2))
                    mTx->fifoBeforeLength = true;
            }
            mTx->fifoBytes += fifo;
            mTx->lastLoad = m;
            // Only the head is kept while fifoBytes counts on: a load of 20 bytes leaves 16 here.
            for (const trf::DataByte& byte : t.data)
                if (byte.reg == kFifo && mTx->loaded.size() < kLoadedKept)
                    mTx->loaded.push_back(Low(byte.value));
            if (!mRecentTx.empty()) mRecentTx.back() = *mTx;
        }
    }
    for (const trf::DataByte& byte : t.data) {
        if (byte.reg == kFifo) continue;
        const U8 v = Low(byte.value);
        if (byte.reg == kChipStatusControl) {
            const std::optional<U8> before = Value(kChipStatusControl);
            const bool on = (v & chip::kRfOn) != 0;
            // An unknown earlier value is treated differently each way: switching on is recorded
            // only if the field was known to be off, switching off unless it was already known to
            // be off.
            if (on && before && (*before & chip::kRfOn) == 0) {
                mFacts.rfOn = m;
                mFacts.txSinceRfOn = false;
            }
            if (!on && (!before || (*before & chip::kRfOn) != 0)) mFacts.rfOff = m;
        }
        if (byte.reg == kIsoControl) {
            mFacts.isoControlWrite = m;
            mFacts.eventSinceIrq = true;
            // ISO Control can replace registers in this range, so a mismatch with their reset
            // values no longer says anything.
            for (S32 reg = 0x02; reg <= 0x0B; ++reg)
                mFacts.resetMismatch[static_cast<std::size_t>(reg)].reset();
        }
        if (byte.reg == kTxLength1 || byte.reg == kTxLength2) {
            mFacts.lengthWrite = m;
            // Only an armed transmit takes the length as its own; otherwise lengthWrite alone
            // remembers it for StartTx.
            if (mTx && mFacts.armed) {
                mTx->lengthAfter = true;
                if (!mRecentTx.empty()) mRecentTx.back() = *mTx;
            }
        }
        // The number indexes a 32-entry array, so it has to lie between 0 and 31.
        RegisterSeen& seen = mSeen[static_cast<std::size_t>(byte.reg)];
        seen.write = m;
        seen.written = v;
        mFacts.resetMismatch[static_cast<std::size_t>(byte.reg)].reset();
    }
}

void Trace::ApplyRead(const trf::Transaction& t, const Mark& m) {
    for (std::size_t i = 0; i < t.data.size(); ++i) {
        const trf::DataByte& byte = t.data[i];
        const U8 v = Low(byte.value);
        const S32 reg = byte.reg;
        switch (reg) {
        case kFifo:
            if (mFacts.fifoStatus) ++mFacts.fifoStatus->readSince;
            mFacts.fifoActivity = m;
            mFacts.fifoHighUnread.reset();
            continue;
        case kIrqStatus:
            // Only an IRQ status at the very end of the read is single; one with a further byte
            // behind it got its extra clock.
            ApplyIrq(v, i + 1 == t.data.size(), m);
            continue;
        case kCollisionPosition:
            mFacts.collisionPending.reset();
            mFacts.collisionPosition = v;
            continue;
        case kFifoStatus: {
            // Taken from the last IRQ status read, so it tells whether this count follows a
            // reception with errors.
            const bool rxError = mFacts.irq && (mFacts.irq->value & chip::kIrqErrors) != 0;
            mFacts.fifoStatus = FifoStatusRead{m, v & 0x7Fu, 0, rxError};
            mFacts.statusSinceRx = true;
            continue;
        }
        default:
            break;
        }
        if (IsDummyAfterIrq(t, i)) continue;
        const std::optional<U8> held = HeldValue(reg);
        const std::optional<U8> reset = ResetValueHeld(reg);
        const U8 mask = chip::ReadBackMask(reg);
        // The held value is compared only in the bits that ReadBackMask keeps; the reset value
        // must match in full.
        const bool wrong = (held && (*held & mask) != (v & mask)) || (reset && *reset != v);
        if (wrong && (v == 0x00 || v == 0xFF)) {
            // Each register adds one mark at most and the list stops at four, while the mask goes
            // on collecting registers.
            if ((mFacts.deadMask & (1u << reg)) == 0 && mFacts.deadReads.size() < 4)
                mFacts.deadReads.push_back(m);
            mFacts.deadMask |= 1u << reg;
        }
        if (reset) {
            auto& mismatch = mFacts.resetMismatch[static_cast<std::size_t>(reg)];
            if (*reset != v)
                mismatch = ResetMismatch{m, v, *reset};
            else
                mismatch.reset();
            // Only the first read of 0x09 after an initialization counts, and only if nothing
            // replaced its reset value. Three initializations with a bad check read give 3; one
            // good read sets it back to 0.
            if (reg == 0x09 && !mFacts.initCheckCounted) {
                mFacts.initCheckCounted = true;
                mFacts.initRetries = *reset != v ? mFacts.initRetries + 1 : 0;
            }
        }
        RegisterSeen& seen = mSeen[static_cast<std::size_t>(reg)];
        seen.read = m;
        seen.readValue = v;
    }
}

void Trace::ApplyIrq(U8 value, bool single, const Mark& m) {
    // Compared before the stored status is replaced. Three reads of 0x80 give a run of 3, and a
    // 0x00 ends it with 0.
    if (mFacts.irq && mFacts.irq->value == value && value != 0) {
        ++mFacts.sameIrqRun;
    } else {
        mFacts.sameIrqRun = value != 0 ? 1 : 0;
        mFacts.sameIrqRunStart = m.sample;
    }
    mFacts.irq = IrqRead{m, value, single};
    mFacts.eventSinceIrq = false;
    const std::optional<U8> iso = Value(kIsoControl);
    if (iso && (*iso & chip::kNfcMode) != 0) return; // the low bits report field events there
    // TX end together with the FIFO bit leaves the transmit armed, so further loads still count
    // towards it.
    if ((value & chip::kIrqTxEnd) != 0 && (value & chip::kIrqFifo) == 0) {
        mFacts.armed = false;
        if ((value & chip::kIrqRx) == 0) mFacts.txEndUnreset = m;
    }
    if ((value & chip::kIrqRx) != 0) {
        mFacts.rxEnd = m;
        mFacts.statusSinceRx = false;
        mFacts.awaitingAnswer = false;
        // An answer now sits in the FIFO; only EmptyFifo clears this, so a transmit before a reset
        // can be noticed.
        mFacts.fifoActivity = m;
        if ((value & chip::kIrqFifo) != 0) mFacts.fifoHighUnread = m;
    }
    if ((value & (chip::kIrqErrors | chip::kIrqNoResponse)) != 0) mFacts.awaitingAnswer = false;
    if ((value & chip::kIrqCollision) != 0 && mModel.Mode().protocol == rf::Protocol::Iso14443A)
        mFacts.collisionPending = m;
}

void Trace::ApplyFrame(const trf::RfFrame& frame, U64 index) {
    if (frame.direction == rf::Direction::Rx) {
        // The first byte of the answer to a SELECT is the SAK: 0x00 makes it Type 2, 0x20 or 0x04
        // does not.
        if (mLastSent && mLastSent->kind == TxKind::Select && !frame.bytes.empty())
            mFacts.tagIsType2 = (frame.bytes[0] & kSakNotType2) == 0;
        return;
    }
    // An EOF of the next slot is no request of its own.
    if (!TxOf(frame)) return;
    SentFrame sent;
    sent.evidence = {index, frame.startSample, ""};
    sent.kind = KindOf(frame);
    // KindOf gives Anticollision only for two bytes or more, so the index is valid.
    if (sent.kind == TxKind::Anticollision) sent.nvb = frame.bytes[1];
    switch (sent.kind) {
    case TxKind::ShortFrame:
    case TxKind::Select:
        // A new activation forgets the last tag: its collision position and type hold no longer
        // until new answers come.
        mFacts.collisionPosition.reset();
        mFacts.tagIsType2 = false;
        break;
    case TxKind::Anticollision:
        mFacts.collisionPosition.reset();
        break;
    case TxKind::Inventory16:
        mFacts.inventory16 = sent.evidence;
        mFacts.slotsClosed = 0;
        break;
    case TxKind::OptionWrite:
        mFacts.optionWrite = sent.evidence;
        break;
    case TxKind::Other:
        break;
    }
    // Any other request ends the inventory or the pending write; the one just recorded above
    // stays.
    if (sent.kind != TxKind::Inventory16) mFacts.inventory16.reset();
    if (sent.kind != TxKind::OptionWrite) mFacts.optionWrite.reset();
    mLastSent = sent;
}

} // namespace diag
