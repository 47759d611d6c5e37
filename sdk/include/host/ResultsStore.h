// Storage behind AnalyzerResults: frames, markers and packets, written by the
// worker thread and read by any thread.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <AnalyzerResults.h>
#include <SdkTypes.h>

namespace sdkhost {

struct MarkerRecord {
    U64 sample;
    AnalyzerResults::MarkerType type;
};

// A frame asked for after it was freed: the host's own fault (a reader
// that did not follow the rules of followers), never the plug-in's.
class SDK_API FreedFrameRead : public std::logic_error {
  public:
    explicit FreedFrameRead(U64 frame);
};

// Frames live in segments that never move once written, so a reader holding
// an index below the published count always reads a whole frame.
class SDK_API ResultsStore {
  public:
    ResultsStore();
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // Markers that no reader will ask for are not kept (the host says so
    // before the worker starts).
    void KeepMarkers(bool keep);
    bool KeepsMarkers() const;
    // Before the worker starts: the markers go to `sink` as they are added,
    // in order, on the thread that adds them, instead of being kept here
    // (a reader that keeps them elsewhere; the parts of a parted run keep
    // theirs until they are joined, and sent then).
    using MarkerSink =
        std::function<void(U64 sample, AnalyzerResults::MarkerType type, const Channel& channel)>;
    void SendMarkersTo(MarkerSink sink);

    // Worker thread.
    U64 AddFrame(const Frame& frame);
    // Frames [first, end) of a store whose worker has ended, added as
    // AddFrame adds each, a span at a time.
    void AddFrames(const ResultsStore& from, U64 first, U64 end);
    void AddMarker(U64 sample, AnalyzerResults::MarkerType type, const Channel& channel);
    U64 CommitPacket();
    void Commit();
    // Packet commits the worker made before its first frame, empty or not
    // (read once the worker has ended).
    U64 CommitsBeforeFirstFrame() const;

    // A run of the worker: between the two, threads that follow the store
    // wait for what the worker has still to write.
    void BeginRun();
    void EndRun();

    // Makes the calling thread follow the worker (or stop following): its
    // frame count then waits until it can say more than the thread has read,
    // and counts only frames whose packet is closed, so that a reader that
    // walks frames in order sees every one of them, each with its packet,
    // as if it read after the worker had ended.
    void FollowOnThisThread(bool follow) const;

    // Before the worker starts: nothing but followers reads the frames, so
    // those all of them have passed may be freed as the worker goes; and a
    // thread that will follow, announced before it starts (nothing is
    // freed until every announced follower has come).
    void FreeFramesBehindFollowers(bool free);
    void ExpectFollower();
    // Frames below it are freed.
    U64 FirstKeptFrame() const;
    // Frames kept for threads that read them without following (a follower
    // hands them stretches of what it was shown): from `frame` on, until the
    // hold moves on or ends. Moved from any thread, ascending.
    class SDK_API Hold {
      public:
        Hold(const ResultsStore& store, U64 frame);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void MoveTo(U64 frame);

      private:
        const ResultsStore& mStore;
        std::size_t mSlot;
    };
    // Before the worker starts: the flag bits that mark a packet's first and
    // last frame, where a reader finds packets by the flags rather than by
    // the packets committed (a frame with neither flag joins the packet
    // before it). A follower is then shown only counts where both ways of
    // finding packets agree that one ends, and the frames back to the start
    // of the packet it reads are kept. 0, 0 (the default): packets are the
    // committed ones.
    void MarkPackets(U8 firstFlag, U8 lastFlag);

    // Any thread; only what Commit published.
    U64 FrameCount() const;
    Frame GetFrame(U64 index) const;
    U64 PacketCount() const;
    U64 PacketOfFrame(U64 frame_index) const;     // all ones: none
    U64 PacketOfFrameSequential(U64 frame_index); // O(1) for ascending calls
    U64 PacketFirstFrame(U64 packet_index) const;
    U64 PacketLastFrame(U64 packet_index) const;

    std::vector<Channel> MarkerChannels() const;
    U64 MarkerCount(const Channel& channel) const;
    MarkerRecord GetMarker(const Channel& channel, U64 index) const;

    void AddBubbleChannel(const Channel& channel);
    std::vector<Channel> BubbleChannels() const;

    // The result strings of the calling thread's request.
    void ClearResultStrings();
    void AddResultString(const char* text);
    std::vector<std::string> ResultStrings() const;
    // Whether the plug-in's text requests may run on several threads at once.
    void AllowConcurrentTexts();
    bool ConcurrentTexts() const;

  private:
    std::size_t TakeSlot(U64 value) const;
    void SetSlot(std::size_t slot, U64 value) const;
    void DropSlot(std::size_t slot) const;
    // The packet of a frame, searched from packet `from` on.
    U64 PacketFrom(U64 frame_index, U64 from) const;
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace sdkhost
