/*
 * Answers a page's requests for one decoded capture with JSON, a window at a time. The constructor
 * gathers the lanes, builds their pyramids and indexes markers and error frames before it returns,
 * while GatherLate works on a thread of its own on the RF conversation and the transcript's
 * blocks. That thread hands over its results under mMutex and sets mReady; Summary and Window take
 * the same lock and leave out the late parts until then. Window picks boxes or one code per pixel
 * column, depending on how much falls into the window.
 */
#include "host/session/view/ServedReport.h"

#include <algorithm>
#include <thread>

#include <host/Access.h>

#include "host/io/Errors.h"
#include "host/session/view/PageJson.h"

namespace vornak::view {

namespace {

using nlohmann::json;

// Detail the page draws as boxes rather than columns, as report-logic.js
// decides it: bubbles and RF boxes need three pixels a frame, arrows twelve.
constexpr U64 kFramePixels = 3;
constexpr U64 kArrowPixels = 12;
// Wider requests are cut to this many pixels.
constexpr U32 kMaxWidth = 8192;

// The first index whose value is at or above x, of an ascending vector.
std::size_t From(const std::vector<U64>& values, double x) {
    // The values are compared as doubles because x may fall between samples: for 10.5 over 10 and
    // 11 the answer is index 1, where x cut to an integer would give 0.
    return static_cast<std::size_t>(
        std::lower_bound(values.begin(), values.end(), x,
                         [](U64 v, double at) { return static_cast<double>(v) < at; }) -
        values.begin());
}

// The same over any ascending sequence of `count` values, read one at a time.
template <typename ValueAt> U64 FirstAtOrAbove(U64 count, double x, ValueAt valueAt) {
    // Values below lo are known to be under x and those from hi on at or above it, so the two meet
    // at the answer. A result of count means that no value reaches x, and a count of 0 reads
    // nothing.
    U64 lo = 0, hi = count;
    while (lo < hi) {
        const U64 mid = lo + (hi - lo) / 2;
        if (static_cast<double>(valueAt(mid)) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

// The host must have its results already, and it has to outlive this object, which keeps
// references to both.
ServedReport::ServedReport(sdkhost::AnalyzerHost& host, const ReportOptions& options, GatheredRun gathered)
    : mHost(host), mStore(sdkhost::Access::Store(*host.GetResults())), mOptions(options),
      mEdges(gathered.edges) {
    mOptions.bubbles = false;
    mOptions.markers = false;
    mOptions.frames = false;
    mData = GatherWaveform(host, mOptions);
    const sdkhost::Capture& capture = *mData.capture;
    // Without edges handed in, the object spools its own and owns them through mOwnEdges. That has
    // to wait for GatherWaveform, which decides the lanes.
    if (mEdges == nullptr) {
        std::vector<std::size_t> lines;
        for (const ReportLane& lane : mData.lanes)
            lines.push_back(lane.captureLine);
        mOwnEdges = std::make_unique<LaneSpool>(capture, lines);
        mEdges = mOwnEdges.get();
    }
    // The RF frames and the transcript's blocks take the longest: they begin
    // first, beside the rest.
    const PanelRows panel = PanelRowsOf(host, mData.summary, mOptions);
    // Taken out before gathered is moved into the late thread's lambda, as the marker builder
    // below needs it too.
    const MarkerSpool* markersGathered = gathered.markers;
    mLate = std::thread([this, panel, late = std::move(gathered)] { GatherLate(panel, late); });

    // The lanes' pyramids, each on a thread of its own (the clock's is the
    // long one), and the markers on another.
    mPyramids.resize(mData.lanes.size());
    std::vector<std::thread> builders;
    for (std::size_t i = 0; i < mData.lanes.size(); ++i)
        builders.emplace_back([this, i, &capture] {
            // Each builder writes only its own slot, and mPyramids has its full size before the
            // first one starts, so the slots do not move under them.
            const std::size_t line = mData.lanes[i].captureLine;
            mPyramids[i] = std::make_unique<LanePyramid>(
                *mEdges->Line(line), capture.lines[line].initial == BIT_HIGH, capture.sampleCount);
        });
    // Written by the marker builder and read only after the joins below.
    U64 markers = 0;
    builders.emplace_back([this, &markers, markersGathered] { markers = IndexMarkers(markersGathered); });
    for (const Channel& channel : mStore.BubbleChannels())
        if (LaneOf(channel) >= 0)
            mBubbleLanes.emplace_back(static_cast<std::size_t>(LaneOf(channel)), channel);
    const U64 frames = mStore.FrameCount();
    // Pushed in frame order, so mErrorFrames ascends; the binary searches in AddFrames and
    // RowsOfTransaction rely on it.
    for (U64 f = 0; f < frames; ++f)
        if (mStore.GetFrame(f).mFlags & DISPLAY_AS_ERROR_FLAG) mErrorFrames.push_back(f);
    for (std::thread& builder : builders)
        builder.join();
    // The summary is the late thread's to read under the lock.
    const std::lock_guard<std::mutex> lock(mMutex);
    mData.summary.markers = markers;
    mData.summary.errorFrames = mErrorFrames.size();
}

// The late thread uses the members, and a std::thread destroyed while joinable ends the program,
// so it is joined before anything goes.
ServedReport::~ServedReport() { Wait(); }

void ServedReport::Wait() {
    // The check makes a second Wait, or the destructor after a Wait, do nothing.
    if (mLate.joinable()) mLate.join();
}

// Gives -1 for a channel that is not shown as a lane; callers leave such bubbles and markers out.
int ServedReport::LaneOf(const Channel& channel) const {
    for (std::size_t i = 0; i < mData.lanes.size(); ++i)
        if (mData.lanes[i].channel == channel) return static_cast<int>(i);
    return -1;
}

U64 ServedReport::IndexMarkers(const MarkerSpool* gathered) {
    if (gathered == nullptr) {
        // Kept in a member because mMarkers holds plain pointers into the spool for as long as
        // windows are served.
        mOwnMarkers = std::make_unique<MarkerSpool>();
        for (const Channel& channel : mStore.MarkerChannels()) {
            const U64 count = mStore.MarkerCount(channel);
            for (U64 i = 0; i < count; ++i) {
                const sdkhost::MarkerRecord marker = mStore.GetMarker(channel, i);
                mOwnMarkers->Add(marker.sample, marker.type, channel);
            }
        }
        mOwnMarkers->Finish();
        gathered = mOwnMarkers.get();
    }
    U64 total = 0;
    for (const std::unique_ptr<SpooledMarkers>& line : gathered->Channels()) {
        // Markers on a channel without a lane count towards the summary's total, though no window
        // draws them.
        total += line->Count();
        const int lane = LaneOf(line->channel);
        if (lane >= 0) mMarkers.push_back({line.get(), lane});
    }
    return total;
}

// On a thread of its own: the RF conversation on one, the transcript's
// blocks counted on the others, and the lookups between them, handed over
// whole. The worker has ended: every frame is there to read.
void ServedReport::GatherLate(const PanelRows& panel, const GatheredRun& gathered) {
    // An exception that left the thread's function would end the program, so a failure is kept as
    // text in mFailure, which Summary passes to the page.
    try {
        AnalyzerResults& results = *mHost.GetResults();
        auto rows = std::make_unique<RowBlocks>(results, panel);
        std::unique_ptr<RunConversation> conversation;
        std::exception_ptr failure;
        // The gathering thread writes conversation and failure, and this one reads them only after
        // the join, so they need no lock.
        std::thread gathering([&] {
            try {
                if (gathered.conversation) {
                    conversation = gathered.conversation();
                } else {
                    conversation = std::make_unique<RunConversation>();
                    conversation->transactions = GatherConversation(mHost, mOptions, conversation->data);
                }
            } catch (...) {
                failure = std::current_exception();
            }
        });
        bool counted = false;
        try {
            counted = rows->Build(ViewThreads(), mOptions.interrupted);
        } catch (...) {
            // The gathering thread refers to locals of this block, so it has to end before the
            // exception unwinds them.
            gathering.join();
            throw;
        }
        gathering.join();
        if (failure) std::rethrow_exception(failure);
        if (!counted) Interrupted();
        ReportData& late = conversation->data;
        std::vector<TransactionFrames>& transactions = conversation->transactions;
        // Pair comes after Build because it compares the number of transactions with the number of
        // rows counted.
        rows->Pair(std::move(transactions));
        Late index;
        const std::vector<ReportRfFrame>& rf = late.rf;
        // Running counts with one entry more than there are frames: the errors among frames a to b
        // - 1 are rfErrorsBefore[b] - rfErrorsBefore[a], without a walk over them.
        index.rfErrorsBefore.assign(rf.size() + 1, 0);
        index.rfReceivedBefore.assign(rf.size() + 1, 0);
        U64 maxEnd = 0;
        for (std::size_t i = 0; i < rf.size(); ++i) {
            // The largest end so far, not the frame's own, so that the list ascends and can be
            // searched: ends of 50, 40 and 60 are kept as 50, 50 and 60.
            index.rfMaxEnds.push_back(maxEnd = std::max(maxEnd, rf[i].end));
            index.rfErrorsBefore[i + 1] =
                index.rfErrorsBefore[i] + (late.strings.Lists()[rf[i].errors].empty() ? 0 : 1);
            index.rfReceivedBefore[i + 1] =
                index.rfReceivedBefore[i] + (rf[i].direction == rf::Direction::Rx ? 1 : 0);
            for (U64 t : rf[i].transactions)
                index.rfOfTransaction.emplace_back(t, i);
        }
        // Sorted by transaction, then by RF frame, so the frames of one transaction stand
        // together.
        std::sort(index.rfOfTransaction.begin(), index.rfOfTransaction.end());
        // Moved only now, as the loop above still reads both. The strings go with the frames,
        // whose text fields are indexes into them.
        index.rf = std::move(late.rf);
        index.strings = std::move(late.strings);
        // The indexes are built before the lock is taken, so requests wait only for the moves. As
        // mReady is set under the same lock, a reader that sees it true sees all the rest in
        // place.
        const std::lock_guard<std::mutex> lock(mMutex);
        mData.findings = std::move(late.findings);
        mData.verdict = std::move(late.verdict);
        mData.summary.rfFrames = index.rf.size();
        mLateIndex = std::move(index);
        mRows = std::move(rows);
        mReady = true;
    } catch (const std::exception& e) {
        const std::lock_guard<std::mutex> lock(mMutex);
        mFailure = e.what();
    }
}

// One past the last sample anything reaches, and at least 1. A capture of 1000 samples with an
// edge at sample 1000 ends at 1001. It reads the late index, so the caller holds the lock, and the
// end may grow once the RF frames are in.
U64 ServedReport::FullEnd() const {
    U64 end = std::max<U64>(mData.summary.sampleCount, 1);
    for (const ReportLane& lane : mData.lanes) {
        const SpooledEdges& edges = *mEdges->Line(lane.captureLine);
        if (!edges.empty()) end = std::max(end, edges.back() + 1);
    }
    if (mStore.FrameCount() > 0) end = std::max(end, FrameEnd(mStore.FrameCount() - 1) + 1);
    if (!mLateIndex.rfMaxEnds.empty()) end = std::max(end, mLateIndex.rfMaxEnds.back() + 1);
    return end;
}

U64 ServedReport::FrameStart(U64 frame) const { return mStore.GetFrame(frame).mStartingSampleInclusive; }

// A frame whose end lies before its start is taken to end where it starts, so no box has a
// negative length.
U64 ServedReport::FrameEnd(U64 frame) const {
    const Frame f = mStore.GetFrame(frame);
    return std::max(f.mEndingSampleInclusive, f.mStartingSampleInclusive);
}

std::string ServedReport::Page() const {
    // The data block is an empty object: the page fetches its data afterwards, which is why the
    // policy allows connections to its own origin and otherwise only inline scripts, inline styles
    // and data images.
    return PageHtml(
        mData.summary.file,
        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
        "connect-src 'self'",
        "<script type=\"application/json\" id=\"vornak-served\">{}</script>\n");
}

std::string ServedReport::Summary() {
    const std::lock_guard<std::mutex> lock(mMutex);
    json lanes = json::array();
    for (const ReportLane& lane : mData.lanes)
        lanes.push_back({{"line", lane.line}, {"name", mData.capture->lines[lane.captureLine].name}});
    json bubbleLanes = json::array();
    for (const auto& [lane, channel] : mBubbleLanes)
        bubbleLanes.push_back(lane);
    // Each finding with the transcript rows of its transactions, which the
    // page lights as it does those of an RF frame; none until the rows are
    // counted.
    json findings = FindingsJson(mData.findings);
    for (std::size_t i = 0; i < mData.findings.size(); ++i) {
        json lit = json::array();
        if (mReady)
            for (U64 t : mData.findings[i].transactions)
                for (U64 row : mRows->RowsOfTransaction(t, mErrorFrames))
                    lit.push_back(row);
        findings[i]["rows"] = std::move(lit);
    }
    // Until the rows are counted, none, as a CSV's.
    const bool transcript = mReady && mRows->Format() == TranscriptFormat::Transcript;
    // A page that sees ready false looks at failed: an empty text means the late part is still
    // being gathered, any other that it stopped for that reason.
    return JsonText(
        {{"summary", SummaryJson(mData.summary)},
         {"lanes", lanes},
         {"bubbleLanes", bubbleLanes},
         {"end", FullEnd()},
         {"ready", mReady},
         {"failed", mFailure},
         {"findings", findings},
         {"verdict", mData.verdict},
         {"transcript",
          {{"format", transcript ? "transcript" : "csv"}, {"lines", mReady ? mRows->Rows() : 0}}}});
}

std::string ServedReport::Window(double start, double end, U32 width) {
    // A width of 0 becomes 1, as the window's length is divided by it below.
    width = std::clamp<U32>(width, 1, kMaxWidth);
    // Written as a negation so that an end that is not a number is caught along with an empty or
    // reversed window: 100 to 100 becomes 100 to 101.
    if (!(end > start)) end = start + 1;
    const std::lock_guard<std::mutex> lock(mMutex);
    json out = {{"start", start}, {"end", end}, {"width", width}};
    json lanes = json::array();
    for (std::size_t i = 0; i < mPyramids.size(); ++i) {
        const LaneWindow window = mPyramids[i]->Window(start, end, width);
        json lane = {{"line", mData.lanes[i].line},
                     {"name", mData.capture->lines[mData.lanes[i].captureLine].name},
                     {"initial", window.initial}};
        // The pyramid decides which form the lane takes: a code per column, or the edges
        // themselves packed as differences.
        if (window.columns)
            lane["columns"] = window.codes;
        else
            lane["edges"] = Packed(PackDeltas(window.edges));
        lanes.push_back(std::move(lane));
    }
    out["lanes"] = std::move(lanes);
    // A table for this answer alone, so the indexes in it mean nothing in another answer. It is
    // written out last, after AddFrames and AddRf have filled it.
    StringTable strings;
    AddFrames(start, end, width, strings, out);
    AddMarkers(start, end, width, out);
    // Until the RF frames are there, none; the bubbles wait for them too, as
    // the plug-in serves one thread at a time.
    if (mReady)
        AddRf(start, end, width, strings, out);
    else
        out["rf"] = {{"columns", std::string(width, '0')}};
    out["strings"] = strings.Strings();
    out["lists"] = strings.Lists();
    return JsonText(out);
}

void ServedReport::AddFrames(double start, double end, U32 width, StringTable& strings, json& out) {
    const U64 count = mStore.FrameCount();
    // Frames ascend and do not overlap: their ends ascend as their starts do.
    auto firstEndingAt = [&](double at) {
        return FirstAtOrAbove(count, at, [this](U64 i) { return FrameEnd(i); });
    };
    auto firstStartingAt = [&](double at) {
        return FirstAtOrAbove(count, at, [this](U64 i) { return FrameStart(i); });
    };
    // A frame that began before the window but reaches into it is included, and last is one past
    // the final frame. The max keeps last - first from wrapping.
    const U64 first = firstEndingAt(start), last = std::max(first, firstStartingAt(end));
    // The arrays start at this frame, so entry n of them stands for frame frameBase + n.
    out["frameBase"] = first;
    // At a width of 900, up to 300 frames are sent as boxes; 301 would need 903 pixels and become
    // columns.
    if ((last - first) * kFramePixels > width) {
        std::string codes(width, '0');
        const double per = (end - start) / width;
        for (U32 c = 0; c < width; ++c) {
            // The frames that touch this column's stretch of samples. A long frame is found again
            // in each column it covers, so it shows as an unbroken run.
            const U64 a = firstEndingAt(start + c * per), b = firstStartingAt(start + (c + 1) * per);
            if (b <= a) continue;
            // The first error frame at or after a decides the code: '2' if it lies before b, '1'
            // if the column holds only other frames, and '0' stays where there are none.
            const auto error = std::lower_bound(mErrorFrames.begin(), mErrorFrames.end(), a);
            codes[c] = error != mErrorFrames.end() && *error < b ? '2' : '1';
        }
        out["frames"] = {{"columns", codes}};
        return;
    }
    ReportFrames frames;
    for (U64 f = first; f < last; ++f) {
        const Frame frame = mStore.GetFrame(f);
        frames.starts.push_back(frame.mStartingSampleInclusive);
        frames.ends.push_back(std::max(frame.mEndingSampleInclusive, frame.mStartingSampleInclusive));
        frames.flags.push_back(frame.mFlags);
    }
    // Ascending frames, MOSI then MISO of each: the order the plug-in's
    // bubble cache serves cheapest.
    for (const auto& [lane, channel] : mBubbleLanes)
        if (mReady) frames.bubbles.emplace_back(lane, std::vector<U32>());
    // Each lane gets one list per frame, in the order of starts and ends, so the same position in
    // each array belongs to the same frame.
    for (U64 f = first; f < last && mReady; ++f)
        for (std::size_t b = 0; b < mBubbleLanes.size(); ++b)
            frames.bubbles[b].second.push_back(
                strings.AddList(mHost.Bubble(f, mBubbleLanes[b].second, mOptions.base)));
    out["frames"] = FramesJson(frames);
}

void ServedReport::AddMarkers(double start, double end, U32 width, json& out) const {
    std::vector<ReportMarkers> groups;
    // Collects the samples by lane and marker type, opening a group when its first marker turns
    // up.
    auto add = [&groups](int lane, const sdkhost::MarkerRecord& m) {
        for (ReportMarkers& group : groups)
            if (group.lane == lane && group.type == m.type) return group.samples.push_back(m.sample);
        groups.push_back({lane, m.type, {m.sample}});
    };
    for (const MarkerLane& lane : mMarkers) {
        const SpooledMarkers& markers = *lane.markers;
        auto from = [&](double at) {
            return FirstAtOrAbove(markers.Count(), at, [&](U64 i) { return markers.At(i).sample; });
        };
        const U64 first = from(start), last = from(end);
        // At a width of 1200, up to 100 markers of a lane are drawn as arrows. The choice is made
        // for each lane, so a sparse lane keeps all its markers beside a dense one.
        if ((last - first) * kArrowPixels <= width) {
            for (U64 i = first; i < last; ++i)
                add(lane.lane, markers.At(i));
            continue;
        }
        // Too close for arrows: the error markers only, one a pixel column.
        const double per = (end - start) / width;
        auto bySample = [](const sdkhost::MarkerRecord& m, double at) {
            return static_cast<double>(m.sample) < at;
        };
        auto at = std::lower_bound(markers.errors.begin(), markers.errors.end(), start, bySample);
        while (at != markers.errors.end() && static_cast<double>(at->sample) < end) {
            add(lane.lane, *at);
            // The next search begins at the following column. With start 0 and 10 samples a
            // column, an error at 37 gives column 4, so the search goes on from sample 40 and
            // passes over 38 and 39. Starting at at + 1 moves it on even if rounding puts that
            // column no further.
            const double column = std::floor((static_cast<double>(at->sample) - start) / per) + 1;
            at = std::lower_bound(at + 1, markers.errors.end(), start + column * per, bySample);
        }
    }
    out["markers"] = MarkersJson(groups);
}

void ServedReport::AddRf(double start, double end, U32 width, StringTable& strings, json& out) const {
    const std::vector<ReportRfFrame>& all = mLateIndex.rf;
    // Every RF frame before first ends before the window. One after it may have ended too: with
    // ends of 50, 40 and 60 and a start of 45, first is 0 and the second frame is sent along.
    const std::size_t first = From(mLateIndex.rfMaxEnds, start);
    auto firstStartingAt = [&all](double at) {
        return static_cast<std::size_t>(
            FirstAtOrAbove(all.size(), at, [&all](U64 i) { return all[i].start; }));
    };
    const std::size_t last = std::max(first, firstStartingAt(end));
    out["rfBase"] = first;
    if ((last - first) * kFramePixels > width) {
        std::string codes(width, '0');
        const double per = (end - start) / width;
        for (U32 c = 0; c < width; ++c) {
            const std::size_t a = From(mLateIndex.rfMaxEnds, start + c * per),
                              b = firstStartingAt(start + (c + 1) * per);
            if (b <= a) continue;
            // Errors outrank direction. Without them, 1 received frame out of 3 gives '3' for both
            // directions, none gives '1' and all three '2'.
            const U64 received = mLateIndex.rfReceivedBefore[b] - mLateIndex.rfReceivedBefore[a];
            codes[c] = mLateIndex.rfErrorsBefore[b] > mLateIndex.rfErrorsBefore[a] ? '4'
                       : received == 0                                             ? '1'
                       : received == b - a                                         ? '2'
                                                                                   : '3';
        }
        out["rf"] = {{"columns", codes}};
        return;
    }
    const std::vector<std::string>& texts = mLateIndex.strings.Strings();
    std::vector<ReportRfFrame> frames;
    for (std::size_t i = first; i < last; ++i) {
        // A copy, because its text indexes are changed from the late table's to this answer's, and
        // the kept frame has to serve later windows.
        ReportRfFrame f = all[i];
        f.protocol = strings.Add(texts[f.protocol]);
        f.bytes = strings.Add(texts[f.bytes]);
        f.summary = strings.Add(texts[f.summary]);
        std::vector<std::string> errors;
        // Two steps: f.errors names a list in the late table, and the entries of that list name
        // the texts.
        for (U32 e : mLateIndex.strings.Lists()[f.errors])
            errors.push_back(texts[e]);
        f.errors = strings.AddList(errors);
        frames.push_back(std::move(f));
    }
    out["rf"] = RfJson(frames);
}

} // namespace vornak::view
