#include "trf7970a/ChipModel.h"

#include <algorithm>
#include <cstddef>

#include "trf7970a/ChipCodes.h"
#include "trf7970a/ChipModelParts.h"
#include "trf7970a/RegisterLayout.h"
#include "trf7970a/Trf7970aTables.h"

// The model's register side and what it sends; what it receives is in
// ChipReception.cpp.
namespace trf {

namespace {

using namespace trf_layout;
using namespace model_parts;
using trf_codes::kDelayedTransmitWithCrc;
using trf_codes::kNextSlot;
using trf_codes::kResetFifo;
using trf_codes::kSoftwareInitialization;
using trf_codes::kTransmitWithoutCrc;
constexpr S32 kTransmitFirst = kTransmitWithoutCrc;
constexpr S32 kTransmitLast = kDelayedTransmitWithCrc;
constexpr S32 kTransmitCrcBit = 0x01;
constexpr std::size_t kFifoSize = 127;

// Registers that Software Initialization leaves with a known value; the
// others are unknown until the firmware writes or reads them again.
constexpr S32 kClearedByInitialization[] = {irq_status::kAddress, collision_position::kAddress,
                                            fifo_status::kAddress, tx_length1::kAddress,
                                            tx_length2::kAddress};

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

ChipModel::ChipModel() : mDialogue(rf::MakeDialogue(rf::Protocol::Unknown)) {}
// Defined here, where OpenTx and OpenRx are complete types, as unique_ptr needs that to delete
// them.
ChipModel::~ChipModel() = default;

// An address outside the range and a register whose value is not known give the same empty answer.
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

// An incomplete byte takes a FIFO byte of its own, so 0x00 and 0x35 declare 3 + 1 = 4 bytes.
U32 ChipModel::TxDeclaredBytes() const { return TxCompleteBytes() + (TxBrokenBits() ? 1u : 0u); }

void ChipModel::IrqEdge(U64 sample) { mIrqEdges.push_back(sample); }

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

void ChipModel::Assume(U8 isoControl) {
    mRegisters[iso_control::kAddress] = isoControl;
    SetIsoControl(isoControl);
    mMode.assumed = true;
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
    mMode.assumed = false;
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
    mTx->frame = NewFrame(t, rf::Direction::Tx);
    RfFrame& frame = mTx->frame;
    AddTransaction(frame, t.index);
    // Bytes loaded before the command go out with it.
    frame.bytes = mFifoLoaded;
}

void ChipModel::LoadFifo(const Transaction& t, const DataByte& byte) {
    const U8 value = static_cast<U8>(byte.value & 0xFF);
    // The FIFO holds 127 bytes; what a firmware writes past that is lost to
    // it, and the model never keeps more.
    if (mFifoLoaded.size() < kFifoSize) mFifoLoaded.push_back(value);
    // Counts bytes past the FIFO's size too, unlike mFifoLoaded.
    ++mFifoCount;
    // Without an open frame the byte just waits in mFifoLoaded for a transmit command.
    if (!mTx) return;
    AddTransaction(mTx->frame, t.index);
    if (mTx->complete) {
        mTx->extra.push_back(value);
        return;
    }
    mTx->frame.bytes.push_back(value);
    mTx->frame.endSample = byte.endSample;
    const U32 declared = TxDeclaredBytes();
    // A declared length of 0 does not complete a frame; it stays open until something else closes
    // it.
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
    RfFrame frame = NewFrame(t, rf::Direction::Tx);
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

// A frame of the protocol and role in force, carried by `t` so far.
RfFrame ChipModel::NewFrame(const Transaction& t, rf::Direction direction) const {
    RfFrame frame;
    frame.direction = direction;
    frame.role = mMode.role;
    frame.protocol = mMode.protocol;
    frame.protocolAssumed = mMode.assumed;
    frame.startSample = t.startSample;
    frame.endSample = t.endSample;
    return frame;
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
