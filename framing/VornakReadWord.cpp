// Reading one SPI word: clock edges, samples on the sampling edge, and the
// enable crossings that end a packet or give a word up.
#include "framing/FrameFlags.h"
#include "plugin/Vornak.h"

bool Vornak::EnableCrossing() {
    if (mEnableData == nullptr) return false;
    return mEnableData->WouldAdvancingToAbsPositionCauseTransition(mClockData->GetSampleOfNextEdge());
}

void Vornak::TakeSample(DataBuilder& mosi, DataBuilder& miso) {
    mPosition = mClockData->GetSampleNumber();
    if (mMosiData != nullptr) {
        mMosiData->AdvanceToAbsPosition(mPosition);
        mosi.AddBit(mMosiData->GetBitState());
    }
    if (mMisoData != nullptr) {
        mMisoData->AdvanceToAbsPosition(mPosition);
        miso.AddBit(mMisoData->GetBitState());
    }
    mClockMarkerSamples.push_back(mPosition);
}

void Vornak::ReadWord() {
    const U32 bits = mSettings->mBitsPerWord;
    const AnalyzerEnums::Edge edge = mSettings->mSampleEdge;
    Word word;
    DataBuilder mosi;
    DataBuilder miso;
    mosi.Reset(&word.mosi, mSettings->mBitOrder, bits);
    miso.Reset(&word.miso, mSettings->mBitOrder, bits);
    mClockMarkerSamples.clear();
    ReportProgress(mClockData->GetSampleNumber());

    for (U32 i = 0; i < bits; ++i) {
        // Enable leaving before this edge cuts the word: what was gathered
        // is dropped and the packet ends.
        if (EnableCrossing()) {
            EndPacket();
            return;
        }
        mClockData->AdvanceToNextEdge();
        if (i == 0) word.firstEdge = mClockData->GetSampleNumber();
        if (edge == AnalyzerEnums::LeadingEdge) TakeSample(mosi, miso);

        if (i + 1 == bits && edge == AnalyzerEnums::LeadingEdge) {
            // The last bit is already sampled, so enable may leave before
            // its trailing edge: the word is whole and ends on this edge.
            if (EnableCrossing())
                word.endOfPacket = true;
            else
                mClockData->AdvanceToNextEdge();
            EmitWord(word);
            return;
        }

        if (EnableCrossing()) {
            EndPacket();
            return;
        }
        mClockData->AdvanceToNextEdge();
        if (edge == AnalyzerEnums::TrailingEdge) TakeSample(mosi, miso);
    }
    EmitWord(word);
}

void Vornak::EmitWord(const Word& word) {
    for (U64 sample : mClockMarkerSamples)
        mResults->AddMarker(sample, mClockMarker, mSettings->mClockChannel);
    Frame frame;
    frame.mStartingSampleInclusive = word.firstEdge;
    frame.mEndingSampleInclusive = mClockData->GetSampleNumber();
    frame.mData1 = word.mosi;
    frame.mData2 = word.miso;
    frame.mFlags = 0;
    if (mStartOfPacket) {
        frame.mFlags = FRAME_FLAG_PACKET_FIRST;
        mStartOfPacket = false;
    }
    if (EnableCrossing()) {
        frame.mFlags |= FRAME_FLAG_PACKET_LAST;
        mStartOfPacket = true;
    }
    mResults->AddFrame(frame);
    mResults->CommitResults();
    if (word.endOfPacket) EndPacket();
}
