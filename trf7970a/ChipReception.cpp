// The chip model's receiving side: the status reads with their interrupts,
// the FIFO reads, the frames received and the answers they make.
#include <cstdio>

#include "trf7970a/ChipModel.h"
#include "trf7970a/ChipModelParts.h"
#include "trf7970a/RegisterLayout.h"

namespace trf {

namespace {

using namespace trf_layout;
using namespace model_parts;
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
    RfFrame frame = NewFrame(t, rf::Direction::Rx);
    frame.kind = RfFrameKind::Event;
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
    mRx->frame = NewFrame(t, rf::Direction::Rx);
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

} // namespace trf
