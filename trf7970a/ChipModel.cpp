#include "trf7970a/ChipModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "trf7970a/ChipCodes.h"
#include "trf7970a/RegisterLayout.h"
#include "trf7970a/Trf7970aTables.h"

namespace trf {

namespace {

using namespace trf_layout;
using trf_codes::kDelayedTransmitWithCrc;
using trf_codes::kNextSlot;
using trf_codes::kResetFifo;
using trf_codes::kSoftwareInitialization;
using trf_codes::kTransmitWithoutCrc;
constexpr S32 kTransmitFirst = kTransmitWithoutCrc;
constexpr S32 kTransmitLast = kDelayedTransmitWithCrc;
constexpr S32 kTransmitCrcBit = 0x01;
constexpr std::size_t kFifoSize = 127;
constexpr double kCarrierHz = 13.56e6;

// The IRQ status bits that report reception errors in RFID mode.
struct IrqError {
    Field bit;
    RfError error;
};
constexpr IrqError kIrqErrors[] = {{irq_status::kCrc, RfError::Crc},
                                   {irq_status::kParity, RfError::Parity},
                                   {irq_status::kFraming, RfError::Framing},
                                   {irq_status::kCollision, RfError::Collision}};

// The same bits in NFC and card emulation: events of the field and the protocol.
struct NfcEvent {
    Field bit;
    const char* name;
};
constexpr NfcEvent kNfcEvents[] = {
    {irq_status::kNfcFieldChange, "RF field change"},
    {irq_status::kNfcSddDone, "SDD done"},
    {irq_status::kNfcProtocolError, "protocol error"},
    {irq_status::kNfcCollisionAvoidanceDone, "RF collision avoidance done"},
    {irq_status::kNfcCollisionAvoidancePending, "RF collision avoidance not finished"}};

// Registers that Software Initialization leaves with a known value; the
// others are unknown until the firmware writes or reads them again.
constexpr S32 kClearedByInitialization[] = {irq_status::kAddress, collision_position::kAddress,
                                            fifo_status::kAddress, tx_length1::kAddress,
                                            tx_length2::kAddress};

bool IsSet(Field field, U8 value) { return field.In(value); }

void AddField(RfFrame& frame, std::string name, std::string value) {
    frame.fields.emplace_back(std::move(name), std::move(value));
}

void AddError(RfFrame& frame, RfError error) {
    if (!frame.Has(error)) frame.errors.push_back(error);
}

void RemoveError(RfFrame& frame, RfError error) {
    frame.errors.erase(std::remove(frame.errors.begin(), frame.errors.end(), error), frame.errors.end());
}

void AddTransaction(RfFrame& frame, U64 index) {
    if (frame.transactions.empty() || frame.transactions.back() != index) frame.transactions.push_back(index);
}

bool HasField(const RfFrame& frame, const std::string& name) {
    return std::any_of(frame.fields.begin(), frame.fields.end(),
                       [&](const rf::Field& field) { return field.name == name; });
}

std::string MicrosText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

} // namespace

const char* RfErrorName(RfError error) {
    switch (error) {
    case RfError::Crc:
        return "CRC";
    case RfError::Parity:
        return "parity";
    case RfError::Framing:
        return "framing";
    case RfError::Collision:
        return "collision";
    case RfError::NoResponse:
        return "no response";
    case RfError::Length:
        return "length";
    case RfError::Late:
        return "late";
    }
    return "length";
}

const char* RfFrameKindName(RfFrameKind kind) {
    switch (kind) {
    case RfFrameKind::Frame:
        return "frame";
    case RfFrameKind::Event:
        return "event";
    }
    return "frame";
}

bool RfFrame::Has(RfError error) const {
    return std::find(errors.begin(), errors.end(), error) != errors.end();
}

// The settings a frame is decoded with: those in force when it went out or
// came in, whatever the firmware writes before it is closed.
struct ChipModel::Air {
    AirSettings settings;
    bool fourBit = false;
    U8 isoControl = 0;
    std::shared_ptr<rf::Dialogue> dialogue;
};

struct ChipModel::OpenTx {
    RfFrame frame;
    Air air;
    bool chipCrc = true;
    bool complete = false;
    std::vector<U8> extra; // loaded past the declared length
};

struct ChipModel::OpenRx {
    RfFrame frame;
    Air air;
    std::optional<U32> collision; // the collision position, where register 0x0E was read
    std::optional<Mark> mark;     // the RX interrupt
    bool complete = false;        // the mark is that of the reception's end
};

// What one read transaction showed of the interrupt registers.
struct ChipModel::ReadState {
    std::optional<U8> irq;
    std::optional<U8> collisionHigh;
    std::optional<U8> collisionLow;
};

// The request an answer is waited for.
struct ChipModel::Request {
    U64 index = 0;
    std::string command;
    std::optional<Mark> end;               // its End of TX interrupt
    std::optional<std::uint64_t> deadline; // carrier periods its answer must start within
    const char* deadlineSource = "";
    bool answered = false;
};

ChipModel::ChipModel() : mDialogue(rf::MakeDialogue(rf::Protocol::Unknown)) {}
ChipModel::~ChipModel() = default;

std::optional<U8> ChipModel::Register(S32 address) const {
    if (address < 0 || static_cast<std::size_t>(address) >= mRegisters.size()) return std::nullopt;
    return mRegisters[static_cast<std::size_t>(address)];
}

U32 ChipModel::TxCompleteBytes() const {
    const S32 high = mRegisters[tx_length1::kAddress].value_or(0);
    const S32 low = mRegisters[tx_length2::kAddress].value_or(0);
    return static_cast<U32>((tx_length1::kHighNibbles.Of(high) << 4) | tx_length2::kLowNibble.Of(low));
}

std::optional<unsigned> ChipModel::TxBrokenBits() const {
    const U8 low = mRegisters[tx_length2::kAddress].value_or(0);
    if (!IsSet(tx_length2::kBroken, low)) return std::nullopt;
    return static_cast<unsigned>(tx_length2::kBrokenBits.Of(low));
}

U32 ChipModel::TxDeclaredBytes() const { return TxCompleteBytes() + (TxBrokenBits() ? 1u : 0u); }

void ChipModel::IrqEdge(U64 sample) { mIrqEdges.push_back(sample); }

// The edge that raised the interrupt a status read finds is the last one
// before the read; the edges before it were read already or went unread.
ChipModel::Mark ChipModel::MarkOf(const Transaction& t) {
    std::optional<U64> edge;
    while (!mIrqEdges.empty() && mIrqEdges.front() <= t.startSample) {
        edge = mIrqEdges.front();
        mIrqEdges.pop_front();
    }
    if (edge) return Mark{*edge, true, t.startSample};
    return Mark{t.startSample, false, t.startSample};
}

void ChipModel::Apply(const Transaction& t, std::vector<RfFrame>& out) {
    switch (t.kind) {
    case TransactionKind::Command:
        ApplyCommand(t, out);
        break;
    case TransactionKind::Write:
    case TransactionKind::WriteContinuous:
        ApplyWrite(t, out);
        break;
    case TransactionKind::Read:
    case TransactionKind::ReadContinuous:
        ApplyRead(t, out);
        break;
    case TransactionKind::ErrorFrame:
        break;
    }
}

void ChipModel::Finish(std::vector<RfFrame>& out) {
    CloseAll(out);
    ReleaseSent(out, std::nullopt);
}

void ChipModel::CloseAll(std::vector<RfFrame>& out) {
    CloseTx(out);
    CloseRx(out);
}

void ChipModel::ApplyCommand(const Transaction& t, std::vector<RfFrame>& out) {
    const S32 code = t.code;
    if (code == kSoftwareInitialization) {
        CloseAll(out);
        SoftwareInitialization();
    } else if (code == kResetFifo) {
        CloseAll(out);
        mFifoLoaded.clear();
        mFifoCount = 0;
    } else if (code >= kTransmitFirst && code <= kTransmitLast) {
        CloseAll(out);
        StartTx(t, (code & kTransmitCrcBit) != 0);
    } else if (code == kNextSlot) {
        CloseAll(out);
        EmitNextSlot(t, out);
    }
}

void ChipModel::SoftwareInitialization() {
    mRegisters.fill(std::nullopt);
    for (S32 reg : kClearedByInitialization)
        mRegisters[static_cast<std::size_t>(reg)] = U8{0};
    mFifoLoaded.clear();
    mFifoCount = 0;
    mMode = ProtocolMode();
    mDialogue = rf::MakeDialogue(rf::Protocol::Unknown);
    mRequest.reset();
}

// A frame still open keeps the dialogue it was opened with: a switch of
// protocol before it is closed does not change how it reads.
void ChipModel::SetIsoControl(U8 value) {
    const AirSettings air = AirSettingsOf(value);
    if (!mMode.known || air.protocol != mMode.protocol) mDialogue = rf::MakeDialogue(air.protocol);
    mMode.known = true;
    mMode.protocol = air.protocol;
    mMode.role = air.role;
    mMode.nfc = air.nfc;
    mMode.chipChecksRxCrc = air.chipChecksRxCrc;
    const std::vector<std::string> texts = RegisterFieldTexts(iso_control::kAddress, value);
    mMode.detail = air.nfc ? air.detail : texts.empty() ? std::string() : texts.front();
}

ChipModel::Air ChipModel::AirNow() const {
    Air air;
    air.isoControl = mRegisters[iso_control::kAddress].value_or(0);
    air.settings.protocol = mMode.protocol;
    air.settings.role = mMode.role;
    air.settings.nfc = mMode.nfc;
    air.settings.chipChecksRxCrc = mMode.chipChecksRxCrc;
    air.fourBit = FourBitReceive(mRegisters[special_function::kAddress].value_or(0));
    air.dialogue = mDialogue;
    return air;
}

void ChipModel::ApplyWrite(const Transaction& t, std::vector<RfFrame>& out) {
    for (const DataByte& byte : t.data) {
        const U8 value = static_cast<U8>(byte.value & 0xFF);
        if (byte.reg == kFifo) {
            LoadFifo(t, byte);
            continue;
        }
        mRegisters[static_cast<std::size_t>(byte.reg)] = value;
        if (byte.reg == iso_control::kAddress) SetIsoControl(value);
    }
    // A frame is whole once its declared length is loaded; bytes written past
    // it in the same access stay in the FIFO and are reported with it.
    if (mTx && mTx->complete) CloseTx(out);
}

void ChipModel::StartTx(const Transaction& t, bool chipCrc) {
    mTx = std::make_unique<OpenTx>();
    mTx->chipCrc = chipCrc;
    mTx->air = AirNow();
    RfFrame& frame = mTx->frame;
    frame.direction = rf::Direction::Tx;
    frame.role = mMode.role;
    frame.protocol = mMode.protocol;
    frame.startSample = t.startSample;
    frame.endSample = t.endSample;
    AddTransaction(frame, t.index);
    // Bytes loaded before the command go out with it.
    frame.bytes = mFifoLoaded;
}

void ChipModel::LoadFifo(const Transaction& t, const DataByte& byte) {
    const U8 value = static_cast<U8>(byte.value & 0xFF);
    // The FIFO holds 127 bytes; what a firmware writes past that is lost to
    // it, and the model never keeps more.
    if (mFifoLoaded.size() < kFifoSize) mFifoLoaded.push_back(value);
    ++mFifoCount;
    if (!mTx) return;
    AddTransaction(mTx->frame, t.index);
    if (mTx->complete) {
        mTx->extra.push_back(value);
        return;
    }
    mTx->frame.bytes.push_back(value);
    mTx->frame.endSample = byte.endSample;
    const U32 declared = TxDeclaredBytes();
    if (declared != 0 && mTx->frame.bytes.size() >= declared) mTx->complete = true;
}

void ChipModel::CloseTx(std::vector<RfFrame>& out, const std::optional<Mark>& end) {
    if (!mTx) return;
    ReleaseSent(out, std::nullopt);
    std::unique_ptr<OpenTx> tx = std::move(mTx);
    RfFrame& frame = tx->frame;
    const U32 declared = TxDeclaredBytes();
    const std::optional<unsigned> broken = TxBrokenBits();
    // A broken last byte has its bits only when the frame has all its bytes;
    // a frame without bytes has no last byte at all.
    frame.lastBits =
        frame.bytes.empty() ? 0 : (broken && frame.bytes.size() == declared && *broken != 0 ? *broken : 8);
    rf::FrameView view;
    view.crc = tx->chipCrc ? rf::CrcHandling::Chip : rf::CrcHandling::InBytes;
    const rf::Decoded decoded = Decode(frame, tx->air, view);
    if (!tx->complete || !tx->extra.empty()) {
        AddError(frame, RfError::Length);
        AddField(frame, "declared length", std::to_string(declared) + " bytes");
        AddField(frame, "loaded", std::to_string(frame.bytes.size() + tx->extra.size()) + " bytes");
        if (!tx->extra.empty()) AddField(frame, "extra bytes", rf::HexBytes(tx->extra));
    }
    // What went out has left the FIFO.
    mFifoCount -= std::min<U32>(mFifoCount, static_cast<U32>(frame.bytes.size()));
    mFifoLoaded = tx->extra;
    if (frame.role == rf::Role::Reader) {
        Requested(frame, std::nullopt);
        // The answer must start within the protocol's own wait (ISO-DEP's FWT),
        // or else within the no-response wait the chip is set to.
        if (decoded.answerWithin) {
            mRequest->deadline = decoded.answerWithin;
            mRequest->deadlineSource = "the frame waiting time";
        } else if (const std::optional<U8> wait = mRegisters[rx_no_response_wait::kAddress];
                   wait && *wait != 0) {
            mRequest->deadline = std::uint64_t{*wait} * rx_no_response_wait::kCarrierPeriodsPerStep;
            mRequest->deadlineSource = "the RX no response wait (0x07)";
        }
    } else {
        Answered(frame, std::nullopt);
    }
    // Sent, it waits for its End of TX interrupt, which tells when it ended.
    mSent = std::make_unique<RfFrame>(std::move(frame));
    if (end) ReleaseSent(out, end);
}

void ChipModel::ReleaseSent(std::vector<RfFrame>& out, const std::optional<Mark>& end) {
    if (!mSent) return;
    std::unique_ptr<RfFrame> frame = std::move(mSent);
    if (end) {
        if (mRequest && mRequest->index == mNextIndex) mRequest->end = end;
        if (end->measured) frame->irqLatency = end->readSample - end->sample;
    }
    frame->index = mNextIndex++;
    out.push_back(std::move(*frame));
}

void ChipModel::Requested(const RfFrame& frame, const std::optional<Mark>& end) {
    mRequest = std::make_unique<Request>();
    mRequest->index = mNextIndex;
    mRequest->command = frame.command;
    mRequest->end = end;
}

void ChipModel::EmitNextSlot(const Transaction& t, std::vector<RfFrame>& out) {
    RfFrame frame;
    frame.direction = rf::Direction::Tx;
    frame.role = mMode.role;
    frame.protocol = mMode.protocol;
    frame.startSample = t.startSample;
    frame.endSample = t.endSample;
    frame.lastBits = 0;
    AddTransaction(frame, t.index);
    rf::FrameView view;
    view.kind = rf::FrameKind::Eof;
    Decode(frame, AirNow(), view);
    frame.crc = rf::CrcStatus::None;
    // The EOF is the request the next answer belongs to; it goes out as the command is given.
    Requested(frame, Mark{t.startSample, false, t.startSample});
    Emit(std::move(frame), out);
}

void ChipModel::ApplyRead(const Transaction& t, std::vector<RfFrame>& out) {
    ReadState read;
    for (const DataByte& byte : t.data) {
        const U8 value = static_cast<U8>(byte.value & 0xFF);
        if (byte.reg == kFifo) {
            if (!mRx) OpenRxFrame(t, out);
            mRx->frame.bytes.push_back(value);
            mRx->frame.endSample = byte.endSample;
            AddTransaction(mRx->frame, t.index);
            if (mFifoCount > 0) --mFifoCount;
            if (!mFifoLoaded.empty()) mFifoLoaded.erase(mFifoLoaded.begin());
            continue;
        }
        mRegisters[static_cast<std::size_t>(byte.reg)] = value;
        switch (byte.reg) {
        case iso_control::kAddress:
            SetIsoControl(value);
            break;
        case irq_status::kAddress:
            read.irq = value;
            break;
        case irq_mask::kAddress:
            read.collisionHigh = value;
            break;
        case collision_position::kAddress:
            read.collisionLow = value;
            break;
        case fifo_status::kAddress:
            mFifoCount = static_cast<U32>(fifo_status::kCount.Of(value));
            if (mRx) AddTransaction(mRx->frame, t.index);
            break;
        }
    }
    ApplyInterrupts(t, read, out);
}

void ChipModel::ApplyInterrupts(const Transaction& t, const ReadState& read, std::vector<RfFrame>& out) {
    if (read.irq) {
        const U8 irq = *read.irq;
        const Mark mark = MarkOf(t);
        const bool fifo = IsSet(irq_status::kFifo, irq);
        const bool rxBit = IsSet(irq_status::kRx, irq);
        // A FIFO-level interrupt during a long frame asks for its next bytes
        // (0xA0: End of TX stays set while the transmit goes on).
        if (mTx && fifo) AddTransaction(mTx->frame, t.index);
        const bool txGoesOn = mTx && fifo && !rxBit;
        if (IsSet(irq_status::kEndOfTx, irq) && !txGoesOn) {
            CloseTx(out, mark);
            ReleaseSent(out, mark);
        }
        if (mMode.nfc) ApplyNfcEvents(t, irq, mark, out);
        // In NFC and card emulation the low bits report field events, not errors.
        const bool rfid = !mMode.nfc;
        bool rxError = false;
        if (rfid)
            for (const IrqError& e : kIrqErrors)
                rxError = rxError || IsSet(e.bit, irq);
        // 0x41: the reception has begun, whatever bit 0 says; the answer is awaited.
        const bool noResponse = rfid && IsSet(irq_status::kNoResponse, irq) && !rxBit;
        if (rxBit || rxError || noResponse) {
            if (!mRx) OpenRxFrame(t, out);
            AddTransaction(mRx->frame, t.index);
            // The reception's end is the RX interrupt without a FIFO level or a begun reception.
            const bool ended = rxBit && !fifo && !IsSet(irq_status::kNoResponse, irq);
            if (!mRx->complete && (ended || !mRx->mark || noResponse)) {
                mRx->mark = mark;
                mRx->complete = ended || noResponse;
                mRx->frame.irqLatency =
                    mark.measured ? std::optional<U64>(mark.readSample - mark.sample) : std::nullopt;
            }
            if (rfid)
                for (const IrqError& e : kIrqErrors)
                    if (IsSet(e.bit, irq)) AddError(mRx->frame, e.error);
            if (noResponse && mRx->frame.bytes.empty()) {
                AddError(mRx->frame, RfError::NoResponse);
                CloseRx(out);
            }
        }
    }
    // The position of a collision may be read with the status or after it;
    // without register 0x0E there is no position to tell.
    if (mRx && read.collisionLow && mRx->frame.Has(RfError::Collision)) {
        const U32 high =
            static_cast<U32>(irq_mask::kCollisionHigh.Of(mRegisters[irq_mask::kAddress].value_or(0)));
        mRx->collision = (high << 8) | *read.collisionLow;
        AddTransaction(mRx->frame, t.index);
    }
}

void ChipModel::ApplyNfcEvents(const Transaction& t, U8 irq, const Mark& mark, std::vector<RfFrame>& out) {
    std::string events;
    for (const NfcEvent& e : kNfcEvents)
        if (IsSet(e.bit, irq)) events += (events.empty() ? "" : ", ") + std::string(e.name);
    if (events.empty()) return;
    RfFrame frame;
    frame.kind = RfFrameKind::Event;
    frame.direction = rf::Direction::Rx;
    frame.role = mMode.role;
    frame.protocol = mMode.protocol;
    frame.startSample = t.startSample;
    frame.endSample = t.endSample;
    frame.lastBits = 0;
    frame.crc = rf::CrcStatus::None;
    frame.summary = events;
    if (mark.measured) frame.irqLatency = mark.readSample - mark.sample;
    AddField(frame, "irq status", rf::HexBytes({irq}));
    AddTransaction(frame, t.index);
    Emit(std::move(frame), out);
}

void ChipModel::OpenRxFrame(const Transaction& t, std::vector<RfFrame>& out) {
    CloseTx(out);
    mRx = std::make_unique<OpenRx>();
    mRx->air = AirNow();
    RfFrame& frame = mRx->frame;
    frame.direction = rf::Direction::Rx;
    frame.role = mMode.role;
    frame.protocol = mMode.protocol;
    frame.startSample = t.startSample;
    frame.endSample = t.endSample;
}

void ChipModel::CloseRx(std::vector<RfFrame>& out) {
    if (!mRx) return;
    std::unique_ptr<OpenRx> rx = std::move(mRx);
    RfFrame& frame = rx->frame;
    // A 4-bit answer (an ACK or NAK) stands in the FIFO byte's upper nibble;
    // the chip's CRC bit beside it is no error of an answer that has no CRC.
    const bool fourBit =
        rx->air.fourBit && frame.protocol == rf::Protocol::Iso14443A && frame.bytes.size() == 1;
    if (fourBit) {
        frame.bytes[0] = static_cast<U8>(frame.bytes[0] >> 4);
        RemoveError(frame, RfError::Crc);
    }
    frame.lastBits = frame.bytes.empty() ? 0 : (fourBit ? 4 : 8);
    if (frame.bytes.empty() && !frame.Has(RfError::NoResponse)) {
        frame.crc = rf::CrcStatus::None;
        frame.summary = "nothing read from the FIFO";
    } else {
        rf::FrameView view;
        view.kind = frame.bytes.empty() ? rf::FrameKind::Silence : rf::FrameKind::Frame;
        view.crc =
            rx->air.settings.chipChecksRxCrc && !fourBit ? rf::CrcHandling::Chip : rf::CrcHandling::InBytes;
        view.collision = rx->collision;
        view.bitsTold = fourBit;
        const rf::Decoded decoded = Decode(frame, rx->air, view);
        if (frame.bytes.empty()) frame.crc = rf::CrcStatus::None;
        if (decoded.silenceExpected) RemoveError(frame, RfError::NoResponse);
    }
    if (rx->collision && !HasField(frame, "collision position")) {
        const U32 position = *rx->collision;
        AddField(frame, "collision position",
                 rf::HexBytes({static_cast<U8>(position >> 8), static_cast<U8>(position)}) + " (" +
                     std::to_string(position >> 4) + " bytes + " + std::to_string(position & 0x0F) +
                     " bits)");
    }
    // A tag's requests are those it receives.
    if (frame.role == rf::Role::Reader)
        Answered(frame, rx->mark);
    else
        Requested(frame, std::nullopt);
    Emit(std::move(frame), out);
}

// An answer takes its request's name and index, the delay since the
// request's end and, where measured, whether it came too late.
void ChipModel::Answered(RfFrame& frame, const std::optional<Mark>& mark) {
    if (!mRequest || mRequest->answered) return;
    mRequest->answered = true;
    frame.responseTo = mRequest->index;
    if (frame.command.empty()) frame.command = mRequest->command;
    if (!mark || !mRequest->end || mark->sample < mRequest->end->sample) return;
    frame.delay = RfDelay{mark->sample - mRequest->end->sample, mark->measured && mRequest->end->measured};
    if (!frame.delay->measured || !mRequest->deadline || mSampleRate == 0 || frame.bytes.empty()) return;
    // The delay runs to the answer's end: its own time on the air is taken off.
    const double seconds = static_cast<double>(frame.delay->samples) / mSampleRate;
    const U8 isoControl = mRegisters[iso_control::kAddress].value_or(0);
    const std::size_t airBytes = frame.bytes.size() + (frame.crc == rf::CrcStatus::Chip ? 2 : 0);
    const double start =
        seconds - static_cast<double>(AnswerCarrierPeriods(isoControl, airBytes)) / kCarrierHz;
    const double limit = static_cast<double>(*mRequest->deadline) / kCarrierHz;
    if (start <= limit) return;
    AddError(frame, RfError::Late);
    AddField(frame, "late",
             "began about " + MicrosText(start) + " after the request, later than " +
                 mRequest->deadlineSource + " of " + MicrosText(limit));
}

rf::Decoded ChipModel::Decode(RfFrame& frame, const Air& air, rf::FrameView view) {
    view.direction = rf::FromReader(frame.direction, frame.role);
    view.bytes = &frame.bytes;
    view.lastBits = frame.lastBits;
    rf::Decoded decoded = air.dialogue->Decode(view);
    frame.summary = decoded.summary;
    frame.fields = decoded.fields;
    frame.crc = decoded.crc;
    frame.command = decoded.command;
    frame.tag = decoded.tag;
    if (frame.crc == rf::CrcStatus::Bad) AddError(frame, RfError::Crc);
    return decoded;
}

void ChipModel::Emit(RfFrame frame, std::vector<RfFrame>& out) {
    ReleaseSent(out, std::nullopt);
    frame.index = mNextIndex++;
    out.push_back(std::move(frame));
}

} // namespace trf
