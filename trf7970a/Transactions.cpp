#include "trf7970a/Transactions.h"

#include <cstddef>
#include <utility>

#include "trf7970a/Trf7970aTables.h"

namespace trf {

namespace {

constexpr U64 kNoPacket = ~U64{0};
constexpr S32 kCodeMask = 0x1F;

const char* CommandName(S32 code) {
    const auto index = static_cast<std::size_t>(code);
    return index < CommandNames.size() ? CommandNames[index] : "??";
}

// Packet boundaries do not count as starts: those steps consume no frame, so an open record stays
// open across them until a command, an address or an error arrives.
bool StartsTransaction(DecodeStep step) {
    switch (step) {
    case DecodeStep::StepCommand:
    case DecodeStep::StepReadAddress:
    case DecodeStep::StepWriteAddress:
    case DecodeStep::StepError:
        return true;
    case DecodeStep::StepNone:
    case DecodeStep::StepReadData:
    case DecodeStep::StepWriteData:
    case DecodeStep::StepEndOfCapture:
    case DecodeStep::StepPacketStart:
    case DecodeStep::StepNextPacket:
        return false;
    }
    return false;
}

} // namespace

std::vector<std::string> DataByte::Fields() const { return RegisterFieldTexts(reg, static_cast<S32>(value)); }

const char* KindName(TransactionKind kind) {
    switch (kind) {
    case TransactionKind::Command:
        return "command";
    case TransactionKind::Read:
        return "read";
    case TransactionKind::ReadContinuous:
        return "read_continuous";
    case TransactionKind::Write:
        return "write";
    case TransactionKind::WriteContinuous:
        return "write_continuous";
    case TransactionKind::ErrorFrame:
        return "error";
    }
    return "error";
}

TransactionReader::TransactionReader(AnalyzerResults& results)
    : TransactionReader(results, 0, ~U64{0},
                        [&results](U64 frame) { return results.GetPacketContainingFrameSequential(frame); }) {
}

TransactionReader::TransactionReader(const AnalyzerResults& results, U64 first, U64 end,
                                     PacketOfFrame packetOf)
    : mResults(results), mPacketOf(std::move(packetOf)), mEnd(end) {
    // Transactions are data here: the texts of their data bytes are never read.
    mDecoder.MakeTexts(TransactionDecoder::Texts::FirstStepSummary);
    mDecoder.ResetAtFrame(mResults, first);
}

bool TransactionReader::Next(Transaction& out) {
    while (!mReady && !mEnded) {
        // The register of a data byte is known before the step moves on.
        const S32 reg = mDecoder.DataRegister();
        const DecodeStep step = mDecoder.DecodeNext(mResults);
        // A stretch ends where the walk reaches the packet that begins its end.
        const bool past = step == DecodeStep::StepNextPacket && mDecoder.PacketFirstFrame() >= mEnd;
        if (step == DecodeStep::StepEndOfCapture || past) {
            mEnded = true;
            if (mOpen) mReady.swap(mOpen);
            mOpen.reset();
        } else if (StartsTransaction(step)) {
            if (mOpen) mReady.swap(mOpen);
            Begin(step);
        } else if (step == DecodeStep::StepReadData || step == DecodeStep::StepWriteData) {
            AddData(step, reg);
        }
    }
    if (!mReady) return false;
    out = std::move(*mReady);
    mReady.reset();
    return true;
}

void TransactionReader::Begin(DecodeStep step) {
    const U64 frameIndex = mDecoder.CurrentFrame();
    const Frame frame = mResults.GetFrame(frameIndex);
    Transaction t;
    t.index = mCount++;
    const U64 packet = mPacketOf(frameIndex);
    if (packet != kNoPacket) t.packet = packet;
    t.firstFrame = t.lastFrame = frameIndex;
    t.startSample = frame.mStartingSampleInclusive;
    t.endSample = frame.mEndingSampleInclusive;
    t.firstWord = static_cast<U32>(frame.mData1);
    t.firstMisoWord = static_cast<U32>(frame.mData2);
    t.summary = mDecoder.SummaryText().Content();
    if (step == DecodeStep::StepError) {
        t.kind = TransactionKind::ErrorFrame;
        t.name = t.summary;
    } else if (step == DecodeStep::StepCommand) {
        t.kind = TransactionKind::Command;
        t.code = mDecoder.MosiValue() & kCodeMask;
        t.name = CommandName(t.code);
    } else {
        const bool read = step == DecodeStep::StepReadAddress;
        t.kind = read ? (mDecoder.Continuous() ? TransactionKind::ReadContinuous : TransactionKind::Read)
                      : (mDecoder.Continuous() ? TransactionKind::WriteContinuous : TransactionKind::Write);
        t.code = mDecoder.RegisterAddress();
        t.name = RegisterNames[static_cast<std::size_t>(t.code)];
    }
    mOpen = std::move(t);
}

void TransactionReader::AddData(DecodeStep step, S32 reg) {
    if (!mOpen) return;
    const U64 frameIndex = mDecoder.CurrentFrame();
    const Frame frame = mResults.GetFrame(frameIndex);
    DataByte byte;
    byte.frame = frameIndex;
    byte.startSample = frame.mStartingSampleInclusive;
    byte.endSample = frame.mEndingSampleInclusive;
    byte.reg = reg;
    byte.value = static_cast<U32>(step == DecodeStep::StepReadData ? frame.mData2 : frame.mData1);
    mOpen->lastFrame = frameIndex;
    mOpen->endSample = frame.mEndingSampleInclusive;
    mOpen->data.push_back(byte);
}

} // namespace trf
