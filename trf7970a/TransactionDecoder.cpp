#include "trf7970a/TransactionDecoder.h"

#include <cstddef>

#include "framing/FrameFlags.h"
#include "trf7970a/ChipCodes.h"
#include "trf7970a/RegisterLayout.h"
#include "trf7970a/Trf7970aTables.h"

namespace {

using trf_codes::kCodeMask;
using trf_codes::kCommandBit;
using trf_codes::kContinuousBit;
using trf_codes::kReadBit;
constexpr S32 kLastRegister = trf_layout::kFifo;
// A continuous access parks here: the NFCID1 register takes all its bytes.
constexpr S32 kNfcId1Register = trf_layout::kNfcId1;

constexpr const char* kIdleClockError =
    "Error: The initial (idle) state of the CLK line does not match the settings.";

// The "%02X" text of all 32 bits (upper case, at least two digits), made by
// hand: printf's machinery cost more than the rest of a step.
class Hex {
  public:
    explicit Hex(S32 value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        U32 bits = static_cast<U32>(value);
        char reversed[8];
        std::size_t count = 0;
        do {
            reversed[count++] = kDigits[bits & 0xFu];
            bits >>= 4;
        } while (bits != 0);
        if (count < 2) reversed[count++] = '0';
        for (std::size_t i = 0; i < count; ++i)
            mText[i] = reversed[count - 1 - i];
        mText[count] = '\0';
    }
    operator const char*() const { return mText; }

  private:
    char mText[9];
};

S32 LowWord(U64 word) { return static_cast<S32>(static_cast<U32>(word)); }

} // namespace

void TransactionDecoder::ResetAtFrame(const AnalyzerResults& results, U64 frame) {
    mContinuous = false;
    mRead = false;
    mCommand = false;
    mReadBytesLeft = 0;
    mWriteBytesLeft = 0;
    mRegisterAddress = 0;
    mAddressIncrement = 0;
    mAddressOffset = 0;
    mMosiValue = -1;
    mMisoValue = -1;
    mLastStep = DecodeStep::StepNone;
    mCurrentFrame = kNoFrame;
    mTransactionLength = 0;

    mFrameCount = results.GetNumFrames();
    mPacketFirstFrame = frame;
    mPacketLastFrame = frame;
    if (frame < mFrameCount) {
        mPacketFirstFrame = FindPacketFirstFrame(results, frame);
        mPacketLastFrame = FindPacketLastFrame(results, frame);
    }
    mNextFrame = mPacketFirstFrame;
    mRole = Role::FirstByte;

    // The hex text and the transaction's first frame survive: they describe
    // the last transaction until the next one starts.
    mSummaryText.Clear();
    mMisoText.Clear();
    mMosiText.Clear();
}

U64 TransactionDecoder::FindPacketFirstFrame(const AnalyzerResults& results, U64 frame) const {
    for (U64 j = frame;; --j) {
        const U8 flags = results.GetFrame(j).mFlags;
        // The end flag first: a one-word packet just before the frame (flags
        // first and last) must not take the frame into it.
        if (j < frame && (flags & FRAME_FLAG_PACKET_LAST) != 0) return j + 1;
        if ((flags & FRAME_FLAG_PACKET_FIRST) != 0) return j;
        if (j == 0) return 0;
    }
}

U64 TransactionDecoder::FindPacketLastFrame(const AnalyzerResults& results, U64 frame) const {
    // A packet also ends where the next one visibly begins and at the last
    // frame there is, so that captures without an enable line, and packets
    // still being written, are walked once rather than re-decoded at each step.
    U8 flags = results.GetFrame(frame).mFlags;
    for (U64 j = frame;; ++j) {
        if ((flags & FRAME_FLAG_PACKET_LAST) != 0 || j + 1 >= mFrameCount) return j;
        const U8 nextFlags = results.GetFrame(j + 1).mFlags;
        if ((nextFlags & FRAME_FLAG_PACKET_FIRST) != 0) return j;
        flags = nextFlags;
    }
}

DecodeStep TransactionDecoder::DecodeNext(const AnalyzerResults& results) {
    if (mNextFrame >= mFrameCount) {
        // Frames may have come since the count was read. A host that follows
        // the worker is shown whole packets only, its count waiting for more
        // or for the end of the run, so for it the data has ended exactly
        // when the count says nothing new. One that reads while frames are
        // still being written may be shown part of a packet: the walk goes
        // on only where a packet begins (at its first word, after the last
        // word of the one before, or at the first frame), as a re-anchor
        // would see it.
        const U64 now = results.GetNumFrames();
        const bool begins =
            now > mNextFrame &&
            (mNextFrame == 0 || (results.GetFrame(mNextFrame).mFlags & FRAME_FLAG_PACKET_FIRST) != 0 ||
             (results.GetFrame(mNextFrame - 1).mFlags & FRAME_FLAG_PACKET_LAST) != 0);
        if (!begins) return mLastStep = DecodeStep::StepEndOfCapture;
        mFrameCount = now;
    }
    if (mNextFrame > mPacketLastFrame) {
        ResetAtFrame(results, mNextFrame);
        return mLastStep = DecodeStep::StepNextPacket;
    }
    if (mNextFrame == mPacketFirstFrame && mLastStep != DecodeStep::StepPacketStart)
        return mLastStep = DecodeStep::StepPacketStart;

    mCurrentFrame = mNextFrame++;
    const Frame frame = results.GetFrame(mCurrentFrame);
    mMosiValue = LowWord(frame.mData1);
    mMisoValue = LowWord(frame.mData2);
    const U64 framesLeft = mPacketLastFrame - mCurrentFrame;

    // An error frame carries no word: reading it as a byte would invent a
    // register write.
    if (frame.HasFlag(FRAME_FLAG_ERROR)) {
        DecodeError();
        return mLastStep;
    }
    switch (mRole) {
    case Role::FirstByte:
        DecodeFirstByte(results, framesLeft);
        break;
    case Role::ReadData:
        DecodeData(true);
        break;
    case Role::WriteData:
        DecodeData(false);
        break;
    }
    return mLastStep;
}

void TransactionDecoder::StartTransaction() {
    mRegisterAddress = -1;
    mAddressIncrement = 0;
    mAddressOffset = 0;
    mReadBytesLeft = 0;
    mWriteBytesLeft = 0;
    mTransactionFirstFrame = mCurrentFrame;
    mSummaryText.Clear();
    mMisoText.Clear();
    mMosiText.Clear();
    mHexText.Clear();
}

void TransactionDecoder::DecodeError() {
    StartTransaction();
    mCommand = false;
    mRead = false;
    mContinuous = false;
    mRole = Role::FirstByte;
    mTransactionLength = 1;
    mSummaryText.Append(kIdleClockError);
    mLastStep = DecodeStep::StepError;
    if (!AllTexts()) return;
    mMosiText.Append("Error");
    mMisoText.Append("Error");
}

void TransactionDecoder::DecodeFirstByte(const AnalyzerResults& results, U64 framesLeft) {
    StartTransaction();
    const S32 firstByte = mMosiValue & 0xFF;
    mCommand = (firstByte & kCommandBit) != 0;
    mRead = (firstByte & kReadBit) != 0;
    mContinuous = (firstByte & kContinuousBit) != 0;
    if (AllTexts()) {
        mHexText.Append(Hex(mMosiValue));
        mHexText.Append(" ");
    }
    if (mCommand)
        DecodeCommand();
    else
        DecodeAccess(results, framesLeft);
    mAddressIncrement = mContinuous ? 1 : 0;
}

void TransactionDecoder::DecodeCommand() {
    mLastStep = DecodeStep::StepCommand;
    const S32 code = mMosiValue & kCodeMask;
    const std::size_t index = static_cast<std::size_t>(code);
    mSummaryText.Append("Command( 0x");
    mSummaryText.Append(Hex(code));
    mSummaryText.Append(" /*");
    mSummaryText.Append(index < CommandNames.size() ? CommandNames[index] : "??");
    mSummaryText.Append("*/ )");
    mTransactionLength = 1;
    // The next frame is again a first byte: mRole stays as it is.
    if (!AllTexts()) return;
    mMosiText.Append(mSummaryText);
    mMisoText.Append("0x");
    mMisoText.Append(Hex(mMisoValue));
    mMisoText.Append("-Ignored");
}

void TransactionDecoder::DecodeAccess(const AnalyzerResults& results, U64 framesLeft) {
    mRegisterAddress = mMosiValue & kCodeMask;
    const Hex address(mRegisterAddress);
    const char* name = RegisterNames[static_cast<std::size_t>(mRegisterAddress)];
    const char* kind = mRead ? (mContinuous ? "ReadCont" : "Read") : (mContinuous ? "WriteCont" : "Write");
    const U64 count = mContinuous ? framesLeft : 1;
    mTransactionLength = count + 1;
    const bool all = AllTexts();
    if (all) {
        mMisoText.Append("0x");
        mMisoText.Append(Hex(mMisoValue));
        mMisoText.Append("-Ignored");
    }

    mSummaryText.Append(kind);
    mSummaryText.Append("( 0x");
    mSummaryText.Append(address);
    mSummaryText.Append(" /*");
    mSummaryText.Append(name);
    if (mRead) {
        mLastStep = DecodeStep::StepReadAddress;
        mRole = Role::ReadData;
        mReadBytesLeft = count;
        mSummaryText.Append("*/ )");
        if (all) mMosiText.Append(mSummaryText);
        mSummaryText.Append(" => [");
        AppendLookAhead(results, count);
        mSummaryText.Append("]");
    } else {
        mLastStep = DecodeStep::StepWriteAddress;
        mRole = Role::WriteData;
        mWriteBytesLeft = count;
        if (all) {
            mMosiText.Append(mSummaryText);
            mMosiText.Append("*/ )");
        }
        mSummaryText.Append("*/, [");
        AppendLookAhead(results, count);
        mSummaryText.Append("] )");
    }
}

void TransactionDecoder::AppendLookAhead(const AnalyzerResults& results, U64 count) {
    // Only this packet's frames: a single access that ends its packet has no
    // data byte, and the next packet's first word was never part of it.
    for (U64 i = 0; i < count; ++i) {
        const U64 index = mNextFrame + i;
        if (index > mPacketLastFrame || index >= mFrameCount) break;
        const Frame frame = results.GetFrame(index);
        const Hex value(LowWord(mRead ? frame.mData2 : frame.mData1));
        if (i > 0) mSummaryText.Append(" ");
        mSummaryText.Append(value);
        if (!AllTexts()) continue;
        if (i > 0) mHexText.Append(" ");
        mHexText.Append(value);
    }
}

S32 TransactionDecoder::DataRegister() const {
    const S32 reg = mRegisterAddress + mAddressOffset;
    return reg < kLastRegister ? reg : kLastRegister;
}

void TransactionDecoder::DecodeData(bool read) {
    const S32 reg = DataRegister();
    U64& bytesLeft = read ? mReadBytesLeft : mWriteBytesLeft;
    --bytesLeft;
    mLastStep = read ? DecodeStep::StepReadData : DecodeStep::StepWriteData;
    mSummaryText.Clear();
    mMisoText.Clear();
    mMosiText.Clear();
    if (AllTexts()) {
        // The line that carried the byte shows it; the other shows its word
        // ignored, a write's without the "0x" every other ignored byte has.
        const S32 value = read ? mMisoValue : mMosiValue;
        TextChannel& ignored = read ? mMosiText : mMisoText;
        if (read) ignored.Append("0x");
        ignored.Append(Hex(read ? mMosiValue : mMisoValue));
        ignored.Append("-Ignored");
        mSummaryText.Append(RegisterNames[static_cast<std::size_t>(reg)]);
        mSummaryText.Append("=0x");
        mSummaryText.Append(Hex(value));
        AppendRegisterText(reg, value);
        (read ? mMisoText : mMosiText).Append(mSummaryText);
    }
    Advance(bytesLeft);
}

void TransactionDecoder::AppendRegisterText(S32 reg, S32 value) {
    if (RegisterBitFields[static_cast<std::size_t>(reg)].Present()) {
        mSummaryText.Append(" => ");
        DescribeRegisterValue(reg, value, mSummaryText);
    } else if (reg != kLastRegister) {
        // The FIFO carries payload, not settings: it gets no marker.
        mSummaryText.Append(" => [??] ");
    }
}

void TransactionDecoder::Advance(U64 bytesLeft) {
    if (bytesLeft == 0) {
        mRole = Role::FirstByte;
        return;
    }
    const S32 reg = mRegisterAddress + mAddressOffset;
    if (reg < kLastRegister && reg != kNfcId1Register) mAddressOffset += mAddressIncrement;
}
