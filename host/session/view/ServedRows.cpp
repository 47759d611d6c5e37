// The served view's transcript and RF list: rows by their place in the
// list a search keeps, and the links between rows, frames and RF frames.
#include <algorithm>

#include "host/io/Errors.h"
#include "host/session/view/PageJson.h"
#include "host/session/view/ServedReport.h"

namespace vornak::view {

namespace {

using nlohmann::json;

// The answer while the transcript and the RF frames are still gathered.
const char* const kPending = "{\"pending\":true}";

// Rows handed over in one answer, at most: a screenful many times over.
constexpr U64 kMaxRows = 2000;

std::string Lower(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// As the page trims a query: white space at either end goes.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

} // namespace

bool ServedReport::Matches(U64 row, const std::string& lower, std::vector<signed char>& hits) const {
    auto text = [&](U32 index) {
        if (hits[index] == 0) hits[index] = mLateIndex.lower[index].find(lower) != std::string::npos ? 1 : -1;
        return hits[index] > 0;
    };
    const TranscriptRows& rows = mData.transcript;
    if (Lower(rows.heads.Text(row)).find(lower) != std::string::npos || text(rows.tails[row])) return true;
    for (U64 k = mLateIndex.dataStart[row]; k < mLateIndex.dataStart[row + 1]; ++k)
        if (text(rows.dataTexts[k])) return true;
    return false;
}

// A case-blind search over every line of a transaction, as the file
// report's search does; the last one is kept, the page pages through it.
const ServedReport::Shown& ServedReport::ShownFor(const std::string& query) {
    const std::string lower = Lower(Trimmed(query));
    if (mShown && mShown->query == lower) return *mShown;
    Shown shown;
    shown.query = lower;
    shown.rowStart.push_back(0);
    std::vector<signed char> hits(mLateIndex.lower.size(), 0);
    const U64 count = mData.transcript.heads.size();
    for (U64 row = 0; row < count; ++row) {
        // A search of millions of lines takes seconds: Ctrl-C must not
        // wait for it.
        if ((row & 0xFFFF) == 0 && mOptions.interrupted && mOptions.interrupted()) Interrupted();
        if (!lower.empty() && !Matches(row, lower, hits)) continue;
        shown.rows.push_back(row);
        shown.rowStart.push_back(shown.rowStart.back() + 1 +
                                 (mLateIndex.dataStart[row + 1] - mLateIndex.dataStart[row]));
    }
    mShown = std::move(shown);
    return *mShown;
}

S64 ServedReport::DisplayRow(const Shown& shown, U64 row) const {
    const auto at = std::lower_bound(shown.rows.begin(), shown.rows.end(), row);
    if (at == shown.rows.end() || *at != row) return -1;
    return static_cast<S64>(shown.rowStart[static_cast<std::size_t>(at - shown.rows.begin())]);
}

std::string ServedReport::Rows(const std::string& query, U64 from, U64 count) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    const Shown& shown = ShownFor(query);
    const TranscriptRows& rows = mData.transcript;
    const std::vector<std::string>& texts = mData.strings.Strings();
    const U64 total = shown.rowStart.back();
    json items = json::array();
    const U64 last = std::min(total, from + std::min(count, kMaxRows));
    for (U64 r = from; r < last; ++r) {
        const std::size_t i =
            static_cast<std::size_t>(std::upper_bound(shown.rowStart.begin(), shown.rowStart.end(), r) -
                                     shown.rowStart.begin()) -
            1;
        const U64 row = shown.rows[i];
        const U64 k = r - shown.rowStart[i];
        if (k == 0)
            items.push_back({{"tx", row}, {"head", rows.heads.Text(row)}, {"tail", texts[rows.tails[row]]}});
        else
            items.push_back(
                {{"tx", row}, {"data", texts[rows.dataTexts[mLateIndex.dataStart[row] + k - 1]]}});
    }
    return JsonText({{"query", shown.query},
                     {"shown", shown.rows.size()},
                     {"lines", rows.heads.size()},
                     {"rows", total},
                     {"from", from},
                     {"items", items}});
}

std::string ServedReport::SelectLocked(U64 row, const std::string& query) {
    const TranscriptRows& rows = mData.transcript;
    if (row >= rows.heads.size()) return JsonText({{"row", -1}});
    const U64 first = rows.firstFrame[row], count = rows.frameCount[row];
    json out = {{"row", row},
                {"firstFrame", first},
                {"frameCount", count},
                {"display", DisplayRow(ShownFor(query), row)}};
    if (count > 0) {
        out["start"] = mData.frames.starts[first];
        out["end"] = mData.frames.ends[first + count - 1] + 1;
    }
    json rf = json::array();
    if (row < rows.transaction.size() && rows.transaction[row] >= 0) {
        const U64 t = static_cast<U64>(rows.transaction[row]);
        const auto range = std::equal_range(mLateIndex.rfOfTransaction.begin(),
                                            mLateIndex.rfOfTransaction.end(), std::make_pair(t, U64{0}),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto at = range.first; at != range.second; ++at)
            rf.push_back(at->second);
    }
    out["rf"] = rf;
    return JsonText(out);
}

std::string ServedReport::Select(U64 row, const std::string& query) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    return SelectLocked(row, query);
}

// The row whose frames hold the frame, as a click on the waveform picks it.
std::string ServedReport::RowOfFrame(U64 frame, const std::string& query) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    return RowOfFrameLocked(frame, query);
}

std::string ServedReport::RowOfFrameLocked(U64 frame, const std::string& query) {
    const TranscriptRows& rows = mData.transcript;
    const auto after = std::upper_bound(rows.firstFrame.begin(), rows.firstFrame.end(), frame);
    S64 row = static_cast<S64>(after - rows.firstFrame.begin()) - 1;
    while (row >= 0 && rows.frameCount[static_cast<std::size_t>(row)] == 0)
        --row;
    if (row < 0) return JsonText({{"row", -1}});
    const auto r = static_cast<std::size_t>(row);
    if (frame >= rows.firstFrame[r] + rows.frameCount[r]) return JsonText({{"row", -1}});
    return SelectLocked(r, query);
}

std::string ServedReport::RfRows(U64 from, U64 count) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    const std::vector<ReportRfFrame>& rf = mData.rf;
    const std::vector<std::string>& texts = mData.strings.Strings();
    json items = json::array();
    const U64 last = std::min<U64>(rf.size(), from + std::min(count, kMaxRows));
    for (U64 i = from; i < last; ++i) {
        const ReportRfFrame& f = rf[i];
        json errors = json::array();
        for (U32 e : mData.strings.Lists()[f.errors])
            errors.push_back(texts[e]);
        items.push_back({{"frame", i},
                         {"start", f.start},
                         {"end", f.end},
                         {"received", f.direction == rf::Direction::Rx},
                         {"protocol", texts[f.protocol]},
                         {"bytes", texts[f.bytes]},
                         {"summary", texts[f.summary]},
                         {"errors", errors}});
    }
    return JsonText({{"frames", rf.size()}, {"from", from}, {"items", items}});
}

std::string ServedReport::PickRf(U64 frame, const std::string& query) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    if (frame >= mData.rf.size()) return JsonText({{"frame", -1}});
    const ReportRfFrame& f = mData.rf[frame];
    json lit = json::array();
    S64 display = -1;
    const Shown& shown = ShownFor(query);
    for (U64 t : f.transactions) {
        const auto range = std::equal_range(mLateIndex.rowOfTransaction.begin(),
                                            mLateIndex.rowOfTransaction.end(), std::make_pair(t, U64{0}),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto at = range.first; at != range.second; ++at) {
            lit.push_back(at->second);
            if (display < 0) display = DisplayRow(shown, at->second);
        }
    }
    return JsonText(
        {{"frame", frame}, {"start", f.start}, {"end", f.end + 1}, {"rows", lit}, {"display", display}});
}

std::string ServedReport::Packet(U64 packet, const std::string& query) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    if (packet >= mStore.PacketCount()) return JsonText({{"row", -1}, {"error", "no such packet"}});
    const U64 first = mStore.PacketFirstFrame(packet), last = mStore.PacketLastFrame(packet);
    json out = json::parse(RowOfFrameLocked(first, query));
    out["packet"] = packet;
    out["start"] = mData.frames.starts[first];
    out["end"] = mData.frames.ends[last] + 1;
    return JsonText(out);
}

} // namespace vornak::view
