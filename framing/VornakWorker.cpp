// The worker loop: packet starts, the idle-clock check and packet ends. The
// reading of one word lives in VornakReadWord.cpp.
#include "framing/ClockMarkers.h"
#include "framing/FrameFlags.h"
#include "plugin/Vornak.h"

namespace {

constexpr U32 kMinBitsPerWord = VornakSettings::kMinBitsPerWord;
constexpr U32 kMaxBitsPerWord = VornakSettings::kMaxBitsPerWord;

} // namespace

void Vornak::WorkerThread() {
    PrepareRun();
    if (mSettings->mBitsPerWord < kMinBitsPerWord || mSettings->mBitsPerWord > kMaxBitsPerWord) {
        WalkWithoutDecoding();
        return;
    }
    mResults->CommitPacketAndStartNewPacket();
    mResults->CommitResults();
    SkipToEnableActivation();
    mStartOfPacket = true;
    while (!CheckIdleClock()) {
    }
    for (;;) {
        ReadWord();
        CheckIfThreadShouldExit();
    }
}

void Vornak::PrepareRun() {
    mClockMarker = framing::ClockMarkerFor(mSettings->mClockIdleState, mSettings->mSampleEdge);
    auto dataOf = [this](const Channel& channel) -> AnalyzerChannelData* {
        return channel != UNDEFINED_CHANNEL ? GetAnalyzerChannelData(channel) : nullptr;
    };
    mMosiData = dataOf(mSettings->mMosiChannel);
    mMisoData = dataOf(mSettings->mMisoChannel);
    mClockData = GetAnalyzerChannelData(mSettings->mClockChannel);
    mEnableData = dataOf(mSettings->mEnableChannel);
    mStartOfPacket = true;
}

// A word width the interfaces never offer can only come from a stored
// settings string. Words of that width cannot be assembled (none at all, or
// more bits than a frame holds), so the run decodes nothing: it follows the
// clock to the end of the data, reporting progress, and the host sees an
// ordinary run with no frames.
void Vornak::WalkWithoutDecoding() {
    for (;;) {
        mClockData->AdvanceToNextEdge();
        ReportProgress(mClockData->GetSampleNumber());
        CheckIfThreadShouldExit();
    }
}

void Vornak::SkipToEnableActivation() {
    if (mEnableData == nullptr) {
        mPosition = mClockData->GetSampleNumber();
        return;
    }
    // Inside an active period the activation has already passed: the first
    // edge ends that period, the next one is the activation we want.
    if (mEnableData->GetBitState() == mSettings->mEnableActiveLevel) mEnableData->AdvanceToNextEdge();
    mEnableData->AdvanceToNextEdge();
    mPosition = mEnableData->GetSampleNumber();
    mClockData->AdvanceToAbsPosition(mPosition);
}

bool Vornak::CheckIdleClock() {
    if (mClockData->GetBitState() == mSettings->mClockIdleState) return true;
    mResults->AddMarker(mPosition, AnalyzerResults::ErrorSquare, mSettings->mClockChannel);
    if (mEnableData == nullptr) {
        // Without an enable line the clock settles at its next edge; that is
        // where decoding starts.
        mClockData->AdvanceToNextEdge();
        mPosition = mClockData->GetSampleNumber();
        return true;
    }
    // The whole enable period is unreadable: one error frame spans it, and
    // it joins the packet that is committed next.
    Frame error;
    error.mStartingSampleInclusive = mPosition;
    mEnableData->AdvanceToNextEdge();
    mPosition = mEnableData->GetSampleNumber();
    error.mEndingSampleInclusive = mPosition;
    error.mFlags = FRAME_FLAG_ERROR | FRAME_FLAG_DISPLAY_AS_ERROR;
    mResults->AddFrame(error);
    mResults->CommitResults();
    ReportProgress(error.mEndingSampleInclusive);
    mEnableData->AdvanceToNextEdge();
    mPosition = mEnableData->GetSampleNumber();
    mClockData->AdvanceToAbsPosition(mPosition);
    return false;
}

void Vornak::EndPacket() {
    mResults->CommitPacketAndStartNewPacket();
    mResults->CommitResults();
    SkipToEnableActivation();
    mStartOfPacket = true;
    while (!CheckIdleClock()) {
    }
}
