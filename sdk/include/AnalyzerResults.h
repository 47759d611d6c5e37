// Base class of an analyzer's results object: frames, markers, packets and
// the text operations the host calls.
#pragma once

#include <memory>

#include "SdkTypes.h"

namespace sdkhost {
class ResultsStore;
struct AnalyzerContext;
class Access;
} // namespace sdkhost

class SDK_API AnalyzerResults {
  public:
    enum MarkerType : S32 {
        Dot = 0,
        ErrorDot = 1,
        Square = 2,
        ErrorSquare = 3,
        UpArrow = 4,
        DownArrow = 5,
        X = 6,
        ErrorX = 7,
        Start = 8,
        Stop = 9,
        One = 10,
        Zero = 11
    };

    AnalyzerResults();
    virtual ~AnalyzerResults();
    AnalyzerResults(const AnalyzerResults&) = delete;
    AnalyzerResults& operator=(const AnalyzerResults&) = delete;

    virtual void GenerateBubbleText(U64 frame_index, Channel& channel, DisplayBase display_base) = 0;
    virtual void GenerateExportFile(const char* file, DisplayBase display_base, U32 export_type_user_id) = 0;
    virtual void GenerateFrameTabularText(U64 frame_index, DisplayBase display_base) = 0;
    virtual void GeneratePacketTabularText(U64 packet_id, DisplayBase display_base) = 0;
    virtual void GenerateTransactionTabularText(U64 transaction_id, DisplayBase display_base) = 0;

    // Worker thread: frames added become visible to readers at CommitResults.
    U64 AddFrame(const Frame& frame);
    void AddMarker(U64 sample_number, MarkerType marker_type, const Channel& channel);
    // Closes the frames added since the previous call into one packet and
    // returns its index; with no frames since then no packet is made and the
    // result is all ones.
    U64 CommitPacketAndStartNewPacket();
    void CommitResults();

    void AddChannelBubblesWillAppearOn(const Channel& channel);
    // Said (in the constructor) by results whose Generate*Text calls share
    // no state between threads: the host may then make requests on several
    // threads at once. Otherwise it makes them one at a time.
    void AllowConcurrentTextRequests();

    // Any thread: only committed frames are seen.
    U64 GetNumFrames() const;
    Frame GetFrame(U64 frame_index) const;
    U64 GetNumPackets() const;
    // The packet holding the frame, or all ones. O(1) amortised for ascending
    // frame indices.
    U64 GetPacketContainingFrameSequential(U64 frame_index);

    // A request's result strings are the calling thread's own: requests on
    // several threads never share them.
    void ClearResultStrings();
    void AddResultString(const char* str1, const char* str2 = nullptr, const char* str3 = nullptr,
                         const char* str4 = nullptr, const char* str5 = nullptr, const char* str6 = nullptr);

    // Reports export progress to the host; true means the user cancelled.
    bool UpdateExportProgressAndCheckForCancel(U64 completed_frames, U64 total_frames);

  private:
    // The store and the context reach the host through it.
    friend class sdkhost::Access;
    std::unique_ptr<sdkhost::ResultsStore> mStore;
    sdkhost::AnalyzerContext* mContext = nullptr;
};
