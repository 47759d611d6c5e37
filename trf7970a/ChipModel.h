// The chip's state followed through its register traffic: a shadow of the
// registers, the FIFO, the TX length, the interrupts and the protocol in
// force; from them, the frames it sent over the air and those it received.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SdkTypes.h>

#include "rf/RfProtocol.h"
#include "trf7970a/AirSettings.h"
#include "trf7970a/Transactions.h"

namespace trf {

enum class RfError { Crc, Parity, Framing, Collision, NoResponse, Length, Late };

// "CRC", "parity", "framing", "collision", "no response", "length", "late".
const char* RfErrorName(RfError error);

// A frame over the air, or an event the chip reported in NFC and card
// emulation (an RF field change, an anticollision done, a protocol error).
enum class RfFrameKind { Frame, Event };

// "frame", "event".
const char* RfFrameKindName(RfFrameKind kind);

// How long an answer came after its request: from the end of the request
// (the End of TX interrupt) to the answer's RX interrupt.
struct RfDelay {
    U64 samples = 0;
    // Taken from the IRQ line's edges; otherwise from the reads of the IRQ
    // status register, which come after the interrupts.
    bool measured = false;
};

struct RfFrame {
    U64 index = 0; // its place among the run's RF frames, from 0
    RfFrameKind kind = RfFrameKind::Frame;
    // From the chip's side: Tx it sent the frame, Rx it received it.
    rf::Direction direction = rf::Direction::Tx;
    rf::Role role = rf::Role::Reader; // what the chip was: the reader, or the tag
    rf::Protocol protocol = rf::Protocol::Unknown;
    U64 startSample = 0;
    U64 endSample = 0;
    std::vector<U8> bytes;
    unsigned lastBits = 8; // valid bits of the last byte
    rf::CrcStatus crc = rf::CrcStatus::Chip;
    std::vector<RfError> errors;
    std::string summary;
    std::vector<rf::Field> fields;
    // The SPI transactions that carried it, by their index in the run.
    std::vector<U64> transactions;
    // A request's short name ("READ"); an answer carries its request's.
    std::string command;
    // An answer: the index of the request it answers.
    std::optional<U64> responseTo;
    std::optional<RfDelay> delay;
    // With the IRQ line: the samples from the interrupt's edge to the
    // firmware's read of the status register.
    std::optional<U64> irqLatency;
    // The tag the frame tells of, where it does.
    std::optional<rf::TagSeen> tag;
    // Its protocol rests on an ISO Control the capture never showed (Assume).
    bool protocolAssumed = false;

    bool Has(RfError error) const;
};

// What ISO Control says.
struct ProtocolMode {
    bool known = false; // ISO Control has been written or read back
    rf::Protocol protocol = rf::Protocol::Unknown;
    rf::Role role = rf::Role::Reader;
    std::string detail;          // the register's text for its bits 4-0 (in NFC mode, what they say there)
    bool nfc = false;            // NFC or card emulation rather than RFID
    bool chipChecksRxCrc = true; // the chip checks and strips the RX CRC
    bool assumed = false;        // taken from Assume, not seen in the capture
};

class ChipModel {
  public:
    ChipModel();
    ~ChipModel();
    ChipModel(const ChipModel&) = delete;
    ChipModel& operator=(const ChipModel&) = delete;

    // Follows one transaction; frames it completes are appended to `out`,
    // in the order they started.
    void Apply(const Transaction& transaction, std::vector<RfFrame>& out);
    // The capture has ended: frames still open are completed.
    void Finish(std::vector<RfFrame>& out);
    // A capture that starts after the set-up: ISO Control is taken to hold
    // `isoControl` until the capture shows it (written, read back, or reset
    // by Software Initialization); Mode().assumed says so meanwhile.
    void Assume(U8 isoControl);

    // A rising edge of the chip's IRQ line, where the capture has it: given
    // in time order, before the transactions after it.
    void IrqEdge(U64 sample);
    // The capture's sample rate, for answers later than the chip or the
    // protocol allows; none are flagged without it.
    void SetSampleRate(U32 rate) { mSampleRate = rate; }

    // A register's last value seen (written, or read back); none until then.
    std::optional<U8> Register(S32 address) const;
    // Bytes the FIFO is believed to hold.
    U32 FifoCount() const { return mFifoCount; }
    const ProtocolMode& Mode() const { return mMode; }
    // Complete bytes and bits of a broken last byte that TX length declares.
    U32 TxCompleteBytes() const;
    std::optional<unsigned> TxBrokenBits() const;

  private:
    struct Air;
    struct OpenTx;
    struct OpenRx;
    struct ReadState;
    struct Request;
    // Where an interrupt came: its edge on the IRQ line, or the status read.
    struct Mark {
        U64 sample = 0;
        bool measured = false;
        U64 readSample = 0; // the status read that took it
    };

    void ApplyCommand(const Transaction& t, std::vector<RfFrame>& out);
    void ApplyWrite(const Transaction& t, std::vector<RfFrame>& out);
    void ApplyRead(const Transaction& t, std::vector<RfFrame>& out);
    void ApplyInterrupts(const Transaction& t, const ReadState& read, std::vector<RfFrame>& out);
    void ApplyNfcEvents(const Transaction& t, U8 irq, const Mark& mark, std::vector<RfFrame>& out);
    void SoftwareInitialization();
    void SetIsoControl(U8 value);
    Air AirNow() const;
    void StartTx(const Transaction& t, bool chipCrc);
    void LoadFifo(const Transaction& t, const DataByte& byte);
    void CloseTx(std::vector<RfFrame>& out, const std::optional<Mark>& end = std::nullopt);
    void ReleaseSent(std::vector<RfFrame>& out, const std::optional<Mark>& end);
    void OpenRxFrame(const Transaction& t, std::vector<RfFrame>& out);
    void CloseRx(std::vector<RfFrame>& out);
    void CloseAll(std::vector<RfFrame>& out);
    void EmitNextSlot(const Transaction& t, std::vector<RfFrame>& out);
    void Requested(const RfFrame& frame, const std::optional<Mark>& end);
    void Answered(RfFrame& frame, const std::optional<Mark>& mark);
    RfFrame NewFrame(const Transaction& t, rf::Direction direction) const;
    rf::Decoded Decode(RfFrame& frame, const Air& air, rf::FrameView view);
    void Emit(RfFrame frame, std::vector<RfFrame>& out);
    Mark MarkOf(const Transaction& t);
    U32 TxDeclaredBytes() const;

    std::array<std::optional<U8>, 32> mRegisters;
    std::vector<U8> mFifoLoaded; // bytes written since the FIFO was last emptied
    U32 mFifoCount = 0;
    ProtocolMode mMode;
    std::shared_ptr<rf::Dialogue> mDialogue;
    std::unique_ptr<OpenTx> mTx;
    std::unique_ptr<OpenRx> mRx;
    std::unique_ptr<RfFrame> mSent;    // sent, until its End of TX interrupt is read
    std::unique_ptr<Request> mRequest; // the last frame sent, until answered
    std::deque<U64> mIrqEdges;         // not yet taken by a status read
    U32 mSampleRate = 0;
    U64 mNextIndex = 0;
};

} // namespace trf
