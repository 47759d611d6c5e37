// Reads the frames of a capture back as TRF7970A traffic: direct commands and
// register reads and writes, one frame per step, with the texts that the
// bubbles and the export show for each.
#pragma once

#include <AnalyzerResults.h>
#include <SdkTypes.h>

#include "trf7970a/TextChannel.h"

enum class DecodeStep : S32 {
    StepNone = 0,         // nothing since the last reset
    StepCommand = 1,      // a direct-command byte
    StepReadAddress = 2,  // the first byte of a register read, its data read ahead
    StepWriteAddress = 3, // the first byte of a register write, its data read ahead
    StepReadData = 4,     // one byte read from the chip (MISO)
    StepWriteData = 5,    // one byte written to the chip (MOSI)
    StepEndOfCapture = 6, // no frame left; nothing consumed
    StepPacketStart = 7,  // standing at a packet's first frame; nothing consumed
    StepNextPacket = 8,   // re-anchored on the next packet; nothing consumed
    StepError = 9,        // an error frame, shown as a transaction of its own
};

class TransactionDecoder {
  public:
    // What the next consumed byte is.
    enum class Role : S32 { FirstByte = 1, WriteData = 4, ReadData = 5 };

    // The texts the steps make: every one (the bubbles, the transcript), or
    // only the summary of a transaction's first step, the one text a reader
    // of transactions as data keeps; the steps are the same either way.
    enum class Texts : S32 { All = 0, FirstStepSummary = 1 };

    static constexpr U64 kNoFrame = ~U64{0};

    // Anchors on the packet that holds frame, standing before its first frame.
    void ResetAtFrame(const AnalyzerResults& results, U64 frame);
    // Consumes at most one frame; the result is also left in mLastStep.
    DecodeStep DecodeNext(const AnalyzerResults& results);
    // The register the next data byte belongs to (the FIFO once an address
    // runs past it).
    S32 DataRegister() const;
    // Which texts the steps from here on make.
    void MakeTexts(Texts texts) { mTexts = texts; }

    // What the decoder found, for the texts' writers.
    DecodeStep LastStep() const { return mLastStep; }
    U64 CurrentFrame() const { return mCurrentFrame; } // the frame consumed last
    U64 NextFrame() const { return mNextFrame; }
    U64 TransactionFirstFrame() const { return mTransactionFirstFrame; }
    U64 TransactionLength() const { return mTransactionLength; } // frames, the first byte's included
    U64 PacketFirstFrame() const { return mPacketFirstFrame; }
    U64 PacketLastFrame() const { return mPacketLastFrame; }
    S32 MosiValue() const { return mMosiValue; } // the last consumed frame's words, low 32 bits
    S32 MisoValue() const { return mMisoValue; }
    S32 RegisterAddress() const { return mRegisterAddress; } // -1 until known
    bool Command() const { return mCommand; }
    bool Continuous() const { return mContinuous; }
    const TextChannel& SummaryText() const { return mSummaryText; }
    const TextChannel& MisoText() const { return mMisoText; }
    const TextChannel& MosiText() const { return mMosiText; }
    const TextChannel& HexText() const { return mHexText; }

  private:
    Role mRole = Role::FirstByte;
    bool mContinuous = false;
    bool mRead = false;
    bool mCommand = false;
    U64 mReadBytesLeft = 0;
    U64 mWriteBytesLeft = 0;
    S32 mRegisterAddress = 0; // -1 until a transaction's address is known
    S32 mAddressIncrement = 0;
    S32 mAddressOffset = 0;
    S32 mMosiValue = -1;
    S32 mMisoValue = -1;
    U64 mTransactionLength = 0;
    U64 mTransactionFirstFrame = 0;
    DecodeStep mLastStep = DecodeStep::StepNone;
    U64 mCurrentFrame = kNoFrame;
    // Outside every frame until the first reset, so its first user re-anchors.
    U64 mPacketFirstFrame = kNoFrame;
    U64 mPacketLastFrame = kNoFrame;
    U64 mNextFrame = 0;
    U64 mFrameCount = 0;
    Texts mTexts = Texts::All;
    TextChannel mSummaryText;
    TextChannel mMisoText;
    TextChannel mMosiText;
    TextChannel mHexText;

    bool AllTexts() const { return mTexts == Texts::All; }
    U64 FindPacketFirstFrame(const AnalyzerResults& results, U64 frame) const;
    U64 FindPacketLastFrame(const AnalyzerResults& results, U64 frame) const;

    void StartTransaction();
    void DecodeError();
    void DecodeFirstByte(const AnalyzerResults& results, U64 framesLeft);
    void DecodeCommand();
    void DecodeAccess(const AnalyzerResults& results, U64 framesLeft);
    void AppendLookAhead(const AnalyzerResults& results, U64 count);
    // A data byte of a read (MISO) or a write (MOSI).
    void DecodeData(bool read);
    void AppendRegisterText(S32 reg, S32 value);
    void Advance(U64 bytesLeft);
};
