// What the rules know of the run besides the step in front of them: the chip
// model's shadow registers (with what Software Initialization and ISO
// Control put there), and the few facts of the past that the rules ask
// about (the last reset, the transmit in progress, the last interrupt, the
// FIFO count). The checker feeds it each transaction after the rules have
// seen it, and each frame after the frame rules.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/Finding.h"
#include "diagnostics/TransmitState.h"
#include "trf7970a/ChipModel.h"
#include "trf7970a/Transactions.h"

namespace diag {

// A transaction by its index and samples, with its summary, which a
// finding shows beside it: so a finding is labelled as the walk goes, and no
// second walk over frames a streamed run has freed is needed. Shared, as
// the facts copy marks at every step.
struct Mark {
    U64 index = 0;
    U64 sample = 0;
    U64 end = 0;
    std::shared_ptr<const std::string> summary;
};

// What a transmit command set up, from the command to its frame's end.
struct TxRecord {
    Mark command;
    S32 code = 0;                  // 0x10-0x13
    TransmitState state;           // at the command
    std::optional<U8> special;     // special function 1 (0x10) at the command
    bool lengthBefore = false;     // TX length written since the transmit before
    bool lengthAfter = false;      // ... or after this command
    bool fifoBeforeLength = false; // FIFO bytes came before any TX length
    bool resetBeforeData = false;  // a Reset FIFO between the command and its data
    U32 fifoBytes = 0;             // bytes loaded for it
    U32 firstWindowBytes = 0;      // of them, in the window of the first
    bool firstAfterRfOn = false;   // the first transmit since the field went on
    std::optional<Mark> rfOn;      // that switch
    bool firstInCapture = false;
    bool stateChanged = true;     // its state differs from the transmit before
    std::optional<Mark> lastLoad; // the last FIFO write for it
    std::vector<U8> loaded;       // its first FIFO bytes, as written (the model's frame stops at the length)

    bool Crc() const { return (code & 0x01) != 0; }
    bool Delayed() const { return (code & 0x02) != 0; }
};

// The last transmitted frame, as the ISO14443A and ISO15693 rules need it.
enum class TxKind { Other, ShortFrame, Anticollision, Select, Inventory16, OptionWrite };
struct SentFrame {
    Evidence evidence;
    TxKind kind = TxKind::Other;
    U8 nvb = 0;
};

struct IrqRead {
    Mark mark;
    U8 value = 0;
    bool single = false; // one byte clocked: no extra clock for the chip to clear it
};

struct FifoStatusRead {
    Mark mark;
    U32 count = 0;
    U32 readSince = 0; // FIFO bytes read after it
    bool rxError = false;
};

// A read after Software Initialization that gave something else than the
// chip shows after it; a later good read of the same register forgives it.
struct ResetMismatch {
    Mark mark;
    U8 value = 0;
    U8 expected = 0;
};

// The transaction before the one in front of a rule, without its data.
struct PastTransaction {
    Mark mark;
    trf::TransactionKind kind = trf::TransactionKind::Command;
    S32 code = -1;
    U32 firstWord = 0;
    std::size_t dataBytes = 0;
    std::optional<U64> packet;
    bool aloneInPacket = true;       // no transaction of its packet came before it
    bool followsCommand = false;     // a direct command came right before it in its packet
    bool followsEmptyAccess = false; // it came right after an access whose window ended before its data
};

// What a register's traffic showed last.
struct RegisterSeen {
    std::optional<Mark> write, read;
    U8 written = 0, readValue = 0;
};

// The facts of the past the rules ask about.
struct Facts {
    std::optional<Mark> init;         // the last Software Initialization
    U64 sinceInit = 0;                // transactions after it
    bool idleAfterInit = false;       // Idle came right after it
    bool configuredAfterInit = false; // a configuring access came after it
    std::optional<Mark> isoControlWrite;
    std::optional<Mark> reset; // the last Reset FIFO
    bool armed = false;        // a transmit command since the FIFO was last emptied
    bool cancelled = false;    // a Reset FIFO cancelled the transmit command before its data
    bool everArmedOrReset = false;
    std::optional<Mark> pendingLoad; // FIFO bytes written with nothing armed
    std::optional<Mark> lengthWrite; // the last write of TX length
    std::optional<Mark> previousTx;  // the transmit command before the open one
    std::optional<Mark> rfOn;        // the last switch of the field from off to on
    std::optional<Mark> rfOff;       // the last write that switched it off
    bool txSinceRfOn = false;
    std::optional<IrqRead> irq; // the last IRQ status read
    bool eventSinceIrq = false; // something that changes the status since it
    U32 sameIrqRun = 0;         // reads of one non-zero status in a row
    U64 sameIrqRunStart = 0;
    std::optional<Mark> txEndUnreset;   // TX end read, no Reset FIFO since
    std::optional<Mark> fifoHighUnread; // RX with the FIFO above its level, not drained since
    bool awaitingAnswer = false;        // a transmit with no answer or timeout yet
    std::optional<Mark> rxEnd;          // the last RX interrupt
    bool statusSinceRx = false;         // FIFO status read since it
    std::optional<FifoStatusRead> fifoStatus;
    std::optional<Mark> fifoActivity;     // an answer received or read since the last Reset FIFO
    std::optional<Mark> collisionPending; // a collision whose position was not read yet
    std::optional<U32> collisionPosition;
    bool tagIsType2 = false;             // the SAK after the last SELECT says Type 2 Tag
    std::optional<Evidence> inventory16; // a 16-slot inventory in progress
    U32 slotsClosed = 0;                 // EOF commands since it
    std::optional<Evidence> optionWrite; // an ISO15693 write with the option flag, awaiting its EOF
    U32 initRetries = 0;                 // Software Initializations whose check read failed
    std::array<std::optional<ResetMismatch>, 32> resetMismatch;
    bool initCheckCounted = false; // this initialization's check read was counted
    U32 deadMask = 0;              // registers (by bit) read as 0x00 or 0xFF against what they hold
    std::vector<Mark> deadReads;   // the first of those reads
    std::optional<PastTransaction> previous;
};

// How long an ISO15693 write with the option flag waits for its EOF at most.
constexpr double kOptionWriteEofWithinMs = 50.0;

// What a transmitted frame is, as far as the rules care.
TxKind KindOf(const trf::RfFrame& frame);
// An anticollision frame as the firmware loaded it (whatever TX length
// made of it), and its NVB.
std::optional<U8> AnticollisionNvb(const trf::RfFrame& frame, const TxRecord& tx);
// An access that configures the chip (anything but Idle and the writes of
// 0x0B and 0x18 that drivers make at once after Software Initialization).
bool Configures(const trf::Transaction& t);
// The value of a byte of a transaction for one register, if it has one.
std::optional<U8> ByteFor(const trf::Transaction& t, S32 reg);
bool IsCommand(const trf::Transaction& t, S32 code);
bool IsTransmitCommand(const trf::Transaction& t);
bool Writes(const trf::Transaction& t, S32 reg);
// FIFO bytes a transaction carries.
U32 FifoBytes(const trf::Transaction& t);
// The byte clocked after the IRQ status in one read: the extra clock the
// status needs, whose value drivers drop (it reads the interrupt mask, or
// nothing), so no rule relies on it.
bool IsDummyAfterIrq(const trf::Transaction& t, std::size_t byte);

class Trace {
  public:
    Trace(const trf::ChipModel& model, U32 sampleRate, U64 trigger, bool isoControlExact);

    const trf::ChipModel& Chip() const { return mModel; }

    // A register's value as far as the capture tells it: the model's shadow,
    // the protocol's preset after ISO Control replaced it, the value
    // Software Initialization left; none where none of them says.
    std::optional<U8> Value(S32 reg) const;
    // Whether ISO Control has replaced the register since it was written
    // (and ISO Control was written at all since the capture or the last
    // Software Initialization began).
    bool Preset(S32 reg) const;
    // Whether ISO Control's bits are known exactly (not a protocol named on
    // the command line).
    bool IsoControlExact() const;
    TransmitState StateNow() const;
    // What a read of a static register should give: the value last written,
    // while neither Software Initialization nor ISO Control replaced it.
    std::optional<U8> HeldValue(S32 reg) const;
    // What a read after Software Initialization should give, while nothing
    // has changed the register since.
    std::optional<U8> ResetValueHeld(S32 reg) const;

    // The transmit that started a frame (by its first transaction), while
    // it is one of the last few.
    const TxRecord* TxOf(const trf::RfFrame& frame) const;
    const TxRecord* OpenTx() const { return mTx ? &*mTx : nullptr; }
    const Facts& Known() const { return mFacts; }
    const RegisterSeen& Register(S32 reg) const { return mSeen[static_cast<std::size_t>(reg & 0x1F)]; }
    const std::optional<SentFrame>& LastSent() const { return mLastSent; }

    // Times: seconds from the trigger, milliseconds between two samples, and
    // a short text of a time from the trigger ("1.23 ms").
    double Seconds(U64 sample) const;
    double MillisBetween(U64 from, U64 to) const;
    std::string TimeText(U64 sample) const;

    // After the rules: follow the transaction, then each frame it completed.
    void Apply(const trf::Transaction& t);
    void ApplyFrame(const trf::RfFrame& frame, U64 index);

  private:
    void ApplyCommand(const trf::Transaction& t, const Mark& m);
    void ApplyWrite(const trf::Transaction& t, const Mark& m);
    void ApplyRead(const trf::Transaction& t, const Mark& m);
    void ApplyIrq(U8 value, bool single, const Mark& m);
    void StartTx(const trf::Transaction& t, const Mark& m);
    void EmptyFifo(const Mark& m);

    const trf::ChipModel& mModel;
    U32 mRate;
    U64 mTrigger;
    bool mIsoControlExact;
    Facts mFacts;
    std::array<RegisterSeen, 32> mSeen;
    std::optional<TxRecord> mTx;
    std::deque<TxRecord> mRecentTx;
    std::optional<SentFrame> mLastSent;
    bool mAnyTx = false;
};

} // namespace diag
