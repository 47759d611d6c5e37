// What the served view answers: the report's data gathered once (without
// the bubbles, which the plug-in gives for the frames in view), a pyramid
// per lane, and the questions the page asks of them, each answered in time
// that follows the pixels or rows asked for, not the length of the capture.
// Every answer is JSON text; the calls are safe from many threads.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <host/AnalyzerHost.h>
#include <host/ResultsStore.h>
#include <nlohmann/json.hpp>

#include "host/session/view/LanePyramid.h"
#include "host/session/view/ReportWriter.h"
#include "host/session/view/RowBlocks.h"
#include "host/session/view/SpooledEdges.h"

namespace vornak::view {

// The RF frames and the transactions of a run, gathered by a follower of
// its worker (GatherConversation) while it framed.
struct RunConversation {
    ReportData data; // its rf and strings
    std::vector<TransactionFrames> transactions;
};

// What a decode gathered for the view as it ran, where it did; what is left
// empty is gathered from the finished run.
struct GatheredRun {
    // Called on the report's late thread: the RF frames a follower
    // gathered, once they are there.
    std::function<std::unique_ptr<RunConversation>()> conversation;
    // The lanes' transitions spooled as the capture was read (the capture
    // may have freed its own), and the markers as the store handed them over.
    const LaneSpool* edges = nullptr;
    const MarkerSpool* markers = nullptr;
};

class ServedReport {
  public:
    // Gathers the waveform's data and returns; the RF frames and the index
    // of the transcript's blocks are made on threads of their own meanwhile,
    // and the questions about them answered {"pending": true} until they are
    // there. The frames are read from the results, never copied.
    ServedReport(sdkhost::AnalyzerHost& host, const ReportOptions& options, GatheredRun gathered = {});
    ~ServedReport();
    // Until the transcript and the RF frames are gathered (for one caller).
    void Wait();
    ServedReport(const ServedReport&) = delete;
    ServedReport& operator=(const ServedReport&) = delete;

    // The page itself, which asks for the rest.
    std::string Page() const;
    // The summary, the lanes' names, the counts of rows and RF frames.
    // "ready" says whether the transcript and the RF frames are there yet.
    std::string Summary();
    // Samples [start, end) on `width` pixels: each lane's edges or pixel
    // columns, the frames with their bubbles (or columns), the markers and
    // the RF frames.
    std::string Window(double start, double end, U32 width);
    // Display rows [from, from + count) of the transcript, of the
    // transactions whose lines hold `query` (all for an empty one).
    std::string Rows(const std::string& query, U64 from, U64 count);
    // A transcript row's frames, samples and RF frames; the row holding a
    // frame; an RF frame's samples and rows; a packet's first row.
    std::string Select(U64 row, const std::string& query);
    std::string RowOfFrame(U64 frame, const std::string& query);
    std::string RfRows(U64 from, U64 count);
    std::string PickRf(U64 frame, const std::string& query);
    std::string Packet(U64 packet, const std::string& query);

  private:
    // The transactions a query keeps, by block of the transcript: all of
    // them (the empty query), or the rows each block keeps and where their
    // lines start among the lines it shows.
    struct Shown {
        std::string query;
        bool all = true;
        std::vector<U64> lineStart;   // lines shown before each block; one more at the end
        std::vector<U64> shownBefore; // transactions shown before each block; one more at the end
        std::vector<std::vector<U32>> kept;
        std::vector<std::vector<U64>> keptLine; // one more each, at its end
    };
    struct MarkerLane {
        const SpooledMarkers* markers;
        int lane = -1;
    };

    // The RF frames and what they need looked up, made with the transcript's
    // index.
    struct Late {
        std::vector<ReportRfFrame> rf;
        StringTable strings; // the RF frames' texts
        std::vector<U64> rfMaxEnds, rfErrorsBefore, rfReceivedBefore;
        std::vector<std::pair<U64, U64>> rfOfTransaction; // (transaction, RF frame), sorted
    };

    int LaneOf(const Channel& channel) const;
    U64 IndexMarkers(const MarkerSpool* gathered); // the markers of every channel
    void GatherLate(const PanelRows& panel, const GatheredRun& gathered);
    const Shown& ShownFor(const std::string& query);
    void KeepMatches(std::size_t block, const std::string& lower, Shown& shown) const;
    S64 DisplayRow(const Shown& shown, U64 row);
    std::string SelectLocked(U64 row, const std::string& query);
    std::string RowOfFrameLocked(U64 frame, const std::string& query);
    void AddFrames(double start, double end, U32 width, StringTable& strings, nlohmann::json& out);
    void AddMarkers(double start, double end, U32 width, nlohmann::json& out) const;
    void AddRf(double start, double end, U32 width, StringTable& strings, nlohmann::json& out) const;
    U64 FullEnd() const;
    // A frame's first and last sample (never before its first).
    U64 FrameStart(U64 frame) const;
    U64 FrameEnd(U64 frame) const;

    sdkhost::AnalyzerHost& mHost;
    const sdkhost::ResultsStore& mStore;
    ReportOptions mOptions;
    ReportData mData;
    std::unique_ptr<LaneSpool> mOwnEdges;
    std::unique_ptr<MarkerSpool> mOwnMarkers;
    const LaneSpool* mEdges = nullptr;
    std::vector<std::unique_ptr<LanePyramid>> mPyramids;
    std::vector<std::pair<std::size_t, Channel>> mBubbleLanes;
    std::vector<U64> mErrorFrames;
    std::vector<MarkerLane> mMarkers;
    Late mLateIndex;
    std::unique_ptr<RowBlocks> mRows; // once ready
    bool mReady = false;
    std::string mFailure;
    std::optional<Shown> mShown;
    std::mutex mMutex;
    std::thread mLate;
};

} // namespace vornak::view
