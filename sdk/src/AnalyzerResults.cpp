/*
 * Passes the frames, markers, packets and strings a plug-in records on to one ResultsStore owned
 * by the results object; only text joining and export progress have logic here. The host reaches
 * the same store through Access::Store, to begin a run and to collect strings after a text
 * request. Export progress goes through the attached AnalyzerContext instead.
 */
#include "AnalyzerResults.h"
#include "host/Access.h"

#include <string>

#include "AnalyzerContext.h"
#include "host/ResultsStore.h"

AnalyzerResults::AnalyzerResults() : mStore(std::make_unique<sdkhost::ResultsStore>()) {}

// Defaulted here, where ResultsStore is a complete type, as the unique_ptr needs to delete it.
AnalyzerResults::~AnalyzerResults() = default;

U64 AnalyzerResults::AddFrame(const Frame& frame) { return mStore->AddFrame(frame); }

void AnalyzerResults::AddMarker(U64 sample_number, MarkerType marker_type, const Channel& channel) {
    mStore->AddMarker(sample_number, marker_type, channel);
}

U64 AnalyzerResults::CommitPacketAndStartNewPacket() { return mStore->CommitPacket(); }

void AnalyzerResults::CommitResults() { mStore->Commit(); }

void AnalyzerResults::AddChannelBubblesWillAppearOn(const Channel& channel) {
    mStore->AddBubbleChannel(channel);
}

void AnalyzerResults::AllowConcurrentTextRequests() { mStore->AllowConcurrentTexts(); }

U64 AnalyzerResults::GetNumFrames() const { return mStore->FrameCount(); }

Frame AnalyzerResults::GetFrame(U64 frame_index) const { return mStore->GetFrame(frame_index); }

U64 AnalyzerResults::GetNumPackets() const { return mStore->PacketCount(); }

U64 AnalyzerResults::GetPacketContainingFrameSequential(U64 frame_index) {
    return mStore->PacketOfFrameSequential(frame_index);
}

void AnalyzerResults::ClearResultStrings() { mStore->ClearResultStrings(); }

void AnalyzerResults::AddResultString(const char* str1, const char* str2, const char* str3, const char* str4,
                                      const char* str5, const char* str6) {
    std::string text;
    // Null pieces are skipped: "ab", null, "c" become "abc", and six nulls still hand over an
    // empty string.
    for (const char* piece : {str1, str2, str3, str4, str5, str6})
        if (piece != nullptr) text += piece;
    mStore->AddResultString(text.c_str());
}

bool AnalyzerResults::UpdateExportProgressAndCheckForCancel(U64 completed_frames, U64 total_frames) {
    // The callback is empty outside an export, and calling an empty std::function throws.
    if (mContext == nullptr || !mContext->exportProgress) return false;
    // Once set, the flag holds until the next export begins, so a later false from the callback
    // cannot undo a cancel.
    if (mContext->exportProgress(completed_frames, total_frames)) mContext->exportCancelled = true;
    return mContext->exportCancelled;
}

sdkhost::ResultsStore& sdkhost::Access::Store(const AnalyzerResults& results) { return *results.mStore; }

void sdkhost::Access::AttachContext(AnalyzerResults& results, AnalyzerContext* context) {
    results.mContext = context;
}
