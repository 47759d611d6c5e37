#include "trf7970a/ChipModel.h"

#include <algorithm>
#include <cstddef>

#include "trf7970a/ChipCodes.h"
#include "trf7970a/Trf7970aTables.h"

namespace trf {

namespace {

using namespace trf_codes;
constexpr S32 kTransmitFirst = kTransmitWithoutCrc;
constexpr S32 kTransmitLast = kDelayedTransmitWithCrc;
constexpr std::size_t kFifoSize = 127;

// IRQ status bits as the RFID modes read them.
constexpr U8 kIrqEndOfTx = 0x80;
constexpr U8 kIrqRx = 0x40;
constexpr U8 kIrqFifo = 0x20;
struct IrqError {
    U8 bit;
    RfError error;
};
constexpr IrqError kIrqErrors[] = {
    {0x10, RfError::Crc}, {0x08, RfError::Parity}, {0x04, RfError::Framing}, {0x02, RfError::Collision}};
constexpr U8 kIrqNoResponse = 0x01;

// Registers that Software Initialization leaves with a known value; the
// others are unknown until the firmware writes or reads them again.
constexpr S32 kClearedByInitialization[] = {kIrqStatus, kCollisionPosition, kFifoStatus, kTxLength1,
                                            kTxLength2};

rf::Protocol ProtocolOf(U8 isoControl) {
    if ((isoControl & 0x20) != 0) return rf::Protocol::Unknown; // NFC and card emulation
    const U8 mode = isoControl & 0x1F;
    if (mode <= 0x07) return rf::Protocol::Iso15693;
    if (mode <= 0x0B) return rf::Protocol::Iso14443A;
    if (mode <= 0x0F) return rf::Protocol::Iso14443B;
    if (mode == 0x1A || mode == 0x1B) return rf::Protocol::Felica;
    return rf::Protocol::Unknown;
}

void AddField(RfFrame& frame, std::string name, std::string value) {
    frame.fields.push_back({std::move(name), std::move(value)});
}

void AddError(RfFrame& frame, RfError error) {
    if (!frame.Has(error)) frame.errors.push_back(error);
}

void AddTransaction(RfFrame& frame, U64 index) {
    if (frame.transactions.empty() || frame.transactions.back() != index) frame.transactions.push_back(index);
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
    }
    return "length";
}

bool RfFrame::Has(RfError error) const {
    return std::find(errors.begin(), errors.end(), error) != errors.end();
}

struct ChipModel::OpenTx {
    RfFrame frame;
    bool chipCrc = true;
    bool complete = false;
    std::vector<U8> extra; // loaded past the declared length
};

struct ChipModel::OpenRx {
    RfFrame frame;
    std::optional<U32> collisionPosition;
};

// What one read transaction showed of the interrupt registers.
struct ChipModel::ReadState {
    std::optional<U8> irq;
    std::optional<U8> collisionHigh;
    std::optional<U8> collisionLow;
};

ChipModel::ChipModel() : mDialogue(rf::MakeDialogue(rf::Protocol::Unknown)) {}
ChipModel::~ChipModel() = default;

std::optional<U8> ChipModel::Register(S32 address) const {
    if (address < 0 || static_cast<std::size_t>(address) >= mRegisters.size()) return std::nullopt;
    return mRegisters[static_cast<std::size_t>(address)];
}

U32 ChipModel::TxCompleteBytes() const {
    const U32 high = mRegisters[kTxLength1].value_or(0);
    const U32 low = mRegisters[kTxLength2].value_or(0);
    return (high << 4) | (low >> 4);
}

std::optional<unsigned> ChipModel::TxBrokenBits() const {
    const U8 low = mRegisters[kTxLength2].value_or(0);
    if ((low & 0x01) == 0) return std::nullopt;
    return static_cast<unsigned>((low >> 1) & 0x07);
}

U32 ChipModel::TxDeclaredBytes() const { return TxCompleteBytes() + (TxBrokenBits() ? 1u : 0u); }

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

void ChipModel::Finish(std::vector<RfFrame>& out) { CloseAll(out); }

void ChipModel::Assume(U8 isoControl) {
    mRegisters[kIsoControl] = isoControl;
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
        StartTx(t, (code & 0x01) != 0);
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
}

void ChipModel::SetIsoControl(U8 value) {
    const rf::Protocol protocol = ProtocolOf(value);
    if (!mMode.known || protocol != mMode.protocol) mDialogue = rf::MakeDialogue(protocol);
    mMode.known = true;
    mMode.assumed = false;
    mMode.protocol = protocol;
    mMode.nfc = (value & 0x20) != 0;
    mMode.chipChecksRxCrc = (value & 0x80) == 0;
    const std::vector<std::string> texts = RegisterFieldTexts(kIsoControl, value);
    mMode.detail = texts.empty() ? std::string() : texts.front();
}

void ChipModel::ApplyWrite(const Transaction& t, std::vector<RfFrame>& out) {
    for (const DataByte& byte : t.data) {
        const U8 value = static_cast<U8>(byte.value & 0xFF);
        if (byte.reg == kFifo) {
            LoadFifo(t, byte);
            continue;
        }
        mRegisters[static_cast<std::size_t>(byte.reg)] = value;
        if (byte.reg == kIsoControl) SetIsoControl(value);
    }
    // A frame is whole once its declared length is loaded; bytes written past
    // it in the same access stay in the FIFO and are reported with it.
    if (mTx && mTx->complete) CloseTx(out);
}

void ChipModel::StartTx(const Transaction& t, bool chipCrc) {
    mTx = std::make_unique<OpenTx>();
    mTx->chipCrc = chipCrc;
    RfFrame& frame = mTx->frame;
    frame.direction = rf::Direction::Tx;
    frame.protocol = mMode.protocol;
    frame.protocolAssumed = mMode.assumed;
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

void ChipModel::CloseTx(std::vector<RfFrame>& out) {
    if (!mTx) return;
    std::unique_ptr<OpenTx> tx = std::move(mTx);
    RfFrame& frame = tx->frame;
    const U32 declared = TxDeclaredBytes();
    const std::optional<unsigned> broken = TxBrokenBits();
    // A broken last byte has its bits only when the frame has all its bytes;
    // a frame without bytes has no last byte at all.
    frame.lastBits =
        frame.bytes.empty() ? 0 : (broken && frame.bytes.size() == declared && *broken != 0 ? *broken : 8);
    Decode(frame, tx->chipCrc ? rf::CrcHandling::Chip : rf::CrcHandling::InBytes);
    if (!tx->complete || !tx->extra.empty()) {
        AddError(frame, RfError::Length);
        AddField(frame, "declared length", std::to_string(declared) + " bytes");
        AddField(frame, "loaded", std::to_string(frame.bytes.size() + tx->extra.size()) + " bytes");
        if (!tx->extra.empty()) AddField(frame, "extra bytes", rf::HexBytes(tx->extra));
    }
    // What went out has left the FIFO.
    mFifoCount -= std::min<U32>(mFifoCount, static_cast<U32>(frame.bytes.size()));
    mFifoLoaded = tx->extra;
    out.push_back(std::move(frame));
}

void ChipModel::EmitNextSlot(const Transaction& t, std::vector<RfFrame>& out) {
    RfFrame frame;
    frame.direction = rf::Direction::Tx;
    frame.protocol = mMode.protocol;
    frame.protocolAssumed = mMode.assumed;
    frame.startSample = t.startSample;
    frame.endSample = t.endSample;
    frame.lastBits = 0;
    frame.crc = rf::CrcStatus::None;
    frame.summary = "End of frame: next time slot";
    AddTransaction(frame, t.index);
    out.push_back(std::move(frame));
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
        case kIsoControl:
            SetIsoControl(value);
            break;
        case kIrqStatus:
            read.irq = value;
            break;
        case kCollisionAndMask:
            read.collisionHigh = value;
            break;
        case kCollisionPosition:
            read.collisionLow = value;
            break;
        case kFifoStatus:
            mFifoCount = value & 0x7Fu;
            if (mRx) AddTransaction(mRx->frame, t.index);
            break;
        }
    }
    ApplyInterrupts(t, read, out);
}

void ChipModel::ApplyInterrupts(const Transaction& t, const ReadState& read, std::vector<RfFrame>& out) {
    if (read.irq) {
        const U8 irq = *read.irq;
        // A FIFO-level interrupt during a long frame asks for its next bytes.
        if (mTx && (irq & kIrqFifo) != 0) AddTransaction(mTx->frame, t.index);
        if ((irq & kIrqEndOfTx) != 0) CloseTx(out);
        // In NFC and card emulation the low bits report field events, not errors.
        const bool rfid = !mMode.nfc;
        bool rxError = false;
        if (rfid)
            for (const IrqError& e : kIrqErrors)
                rxError = rxError || (irq & e.bit) != 0;
        const bool noResponse = rfid && (irq & kIrqNoResponse) != 0;
        if ((irq & kIrqRx) != 0 || rxError || noResponse) {
            if (!mRx) OpenRxFrame(t, out);
            AddTransaction(mRx->frame, t.index);
            if (rfid)
                for (const IrqError& e : kIrqErrors)
                    if ((irq & e.bit) != 0) AddError(mRx->frame, e.error);
            if (noResponse && mRx->frame.bytes.empty()) {
                AddError(mRx->frame, RfError::NoResponse);
                CloseRx(out);
            }
        }
    }
    // The position of a collision may be read with the status or after it.
    if (mRx && (read.collisionLow || read.collisionHigh) && mRx->frame.Has(RfError::Collision)) {
        const U32 high = mRegisters[kCollisionAndMask].value_or(0) >> 6;
        const U32 low = mRegisters[kCollisionPosition].value_or(0);
        mRx->collisionPosition = (high << 8) | low;
        AddTransaction(mRx->frame, t.index);
    }
}

void ChipModel::OpenRxFrame(const Transaction& t, std::vector<RfFrame>& out) {
    CloseTx(out);
    mRx = std::make_unique<OpenRx>();
    RfFrame& frame = mRx->frame;
    frame.direction = rf::Direction::Rx;
    frame.protocol = mMode.protocol;
    frame.protocolAssumed = mMode.assumed;
    frame.startSample = t.startSample;
    frame.endSample = t.endSample;
}

void ChipModel::CloseRx(std::vector<RfFrame>& out) {
    if (!mRx) return;
    std::unique_ptr<OpenRx> rx = std::move(mRx);
    RfFrame& frame = rx->frame;
    // A 4-bit answer (an ACK or NAK) when the special function register asks for one.
    const U8 special = mRegisters[kSpecialFunction].value_or(0);
    const bool fourBit = frame.protocol == rf::Protocol::Iso14443A && ((special >> 2) & 0x03) == 0x01;
    frame.lastBits = frame.bytes.empty() ? 0 : (fourBit ? 4 : 8);
    if (frame.bytes.empty()) {
        frame.crc = rf::CrcStatus::None;
        frame.summary = frame.Has(RfError::NoResponse) ? "no response" : "nothing read from the FIFO";
    } else {
        Decode(frame, mMode.chipChecksRxCrc ? rf::CrcHandling::Chip : rf::CrcHandling::InBytes);
    }
    if (rx->collisionPosition)
        AddField(frame, "collision position", "bit " + std::to_string(*rx->collisionPosition));
    out.push_back(std::move(frame));
}

void ChipModel::Decode(RfFrame& frame, rf::CrcHandling crc) {
    rf::FrameView view;
    view.direction = frame.direction;
    view.bytes = &frame.bytes;
    view.lastBits = frame.lastBits;
    view.crc = crc;
    rf::Decoded decoded = mDialogue->Decode(view);
    frame.summary = std::move(decoded.summary);
    frame.fields = std::move(decoded.fields);
    frame.crc = decoded.crc;
    if (frame.crc == rf::CrcStatus::Bad) AddError(frame, RfError::Crc);
}

} // namespace trf
