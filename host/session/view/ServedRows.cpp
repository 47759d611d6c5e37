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

// Folds one byte at a time. The cast to unsigned char matters, because tolower is undefined for
// negative values and bytes above 0x7f may be negative as plain char.
std::string Lower(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// As the page trims a query: white space at either end goes.
std::string Trimmed(const std::string& text) {
    // A query of nothing but white space comes back empty, which ShownFor takes as no search at
    // all.
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Whether any line of a block's row holds the (lower case) query; each text
// of the block's table is looked at once.
bool RowMatches(const RowBlock& block, std::size_t row, const std::string& lower,
                std::vector<signed char>& hits) {
    // The caller sizes hits to this table, one entry per text: 0 is not looked at yet, 1 holds the
    // query, -1 does not. A text shared by many rows is therefore folded and searched once per
    // block.
    const std::vector<std::string>& texts = block.strings.Strings();
    auto text = [&](U32 index) {
        if (hits[index] == 0) hits[index] = Lower(texts[index]).find(lower) != std::string::npos ? 1 : -1;
        return hits[index] > 0;
    };
    const TranscriptRows& rows = block.rows;
    if (Lower(rows.heads.Text(row)).find(lower) != std::string::npos || text(rows.tails[row])) return true;
    // lineStart counts one head line per row besides the data lines, so taking off the row number
    // leaves the data lines alone. If row 0 has two data lines and row 1 none, lineStart[2] is 4
    // and row 2's data starts at 4 - 2 = 2.
    const U64 data = block.lineStart[row] - row; // the data lines before it
    for (U64 k = 0; k < rows.dataCount[row]; ++k)
        if (text(rows.dataTexts[data + k])) return true;
    return false;
}

} // namespace

// Runs for several blocks at once without a lock: each call writes only its own entries of kept
// and keptLine, which ShownFor has sized beforehand. Neither outer vector may be resized while the
// threads run.
void ServedReport::KeepMatches(std::size_t index, const std::string& lower, Shown& shown) const {
    const std::shared_ptr<const RowBlock> block = mRows->Make(index, mOptions.interrupted);
    if (!block) Interrupted();
    std::vector<signed char> hits(block->strings.Strings().size(), 0);
    std::vector<U32>& kept = shown.kept[index];
    std::vector<U64>& lines = shown.keptLine[index];
    U64 line = 0;
    for (std::size_t row = 0; row < block->size(); ++row) {
        if (!RowMatches(*block, row, lower, hits)) continue;
        kept.push_back(static_cast<U32>(row));
        lines.push_back(line);
        line += block->Lines(row);
    }
    // The closing entry is the number of lines this block shows. Kept rows of 3 and 2 lines give
    // 0, 3, 5; a block without a match gives a single 0, so back() always has something to read.
    lines.push_back(line);
}

// A case-blind search over every line of a transaction, as the file
// report's search does, block by block on every core; the last one is kept,
// the page pages through it.
const ServedReport::Shown& ServedReport::ShownFor(const std::string& query) {
    // The query is compared in its trimmed, lower case form, so " AB" and "ab" share one search.
    // The caller must hold mMutex, and the reference returned is good only until a call with
    // another query replaces mShown.
    const std::string lower = Lower(Trimmed(query));
    if (mShown && mShown->query == lower) return *mShown;
    Shown shown;
    shown.query = lower;
    shown.all = lower.empty();
    const std::size_t blocks = mRows->Blocks();
    if (!shown.all) {
        shown.kept.resize(blocks);
        shown.keptLine.resize(blocks);
        // A search of millions of lines takes a while: Ctrl-C must not
        // wait for it.
        OnThreads(blocks, ViewThreads(), [&](std::size_t b) { KeepMatches(b, lower, shown); });
    }
    // Running totals with one more entry than there are blocks: blocks showing 5, 0 and 3 lines
    // give 0, 5, 5, 8. The last entry is the total, and is 0 when there are no blocks.
    shown.lineStart.assign(1, 0);
    shown.shownBefore.assign(1, 0);
    for (std::size_t b = 0; b < blocks; ++b) {
        shown.lineStart.push_back(shown.lineStart.back() +
                                  (shown.all ? mRows->LineCount(b) : shown.keptLine[b].back()));
        shown.shownBefore.push_back(shown.shownBefore.back() +
                                    (shown.all ? mRows->RowCount(b) : shown.kept[b].size()));
    }
    // Stored only once complete, so a search that ends in an exception leaves the earlier one in
    // place.
    mShown = std::move(shown);
    return *mShown;
}

// Turns a transaction's row number into the line where its head stands in the searched list. The
// answer is -1 for a row past the end and for one the search leaves out.
S64 ServedReport::DisplayRow(const Shown& shown, U64 row) {
    if (row >= mRows->Rows()) return -1;
    const std::size_t b = mRows->BlockOfRow(row);
    const U64 local = row - mRows->FirstRow(b);
    if (shown.all) return static_cast<S64>(shown.lineStart[b] + mRows->Block(b)->lineStart[local]);
    const std::vector<U32>& kept = shown.kept[b];
    // The kept rows were added in ascending order, which this binary search relies on. It finds
    // the first kept row not below the wanted one, so equality still has to be tested.
    const auto at = std::lower_bound(kept.begin(), kept.end(), local);
    if (at == kept.end() || *at != local) return -1;
    return static_cast<S64>(shown.lineStart[b] +
                            shown.keptLine[b][static_cast<std::size_t>(at - kept.begin())]);
}

std::string ServedReport::Rows(const std::string& query, U64 from, U64 count) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    const Shown& shown = ShownFor(query);
    const U64 total = shown.lineStart.back();
    json items = json::array();
    // A start at or past the total leaves the loop with nothing to do; the answer then has no
    // items but still carries the counts.
    const U64 last = std::min(total, from + std::min(count, kMaxRows));
    std::shared_ptr<const RowBlock> block;
    std::size_t held = 0;
    for (U64 r = from; r < last; ++r) {
        const std::size_t at =
            static_cast<std::size_t>(std::upper_bound(shown.lineStart.begin(), shown.lineStart.end(), r) -
                                     shown.lineStart.begin()) -
            1;
        // Neighbouring lines mostly share a block, so it is fetched again only when the block
        // number changes. The shared pointer keeps it alive while its texts are read.
        if (!block || held != at) block = mRows->Block(held = at);
        const U64 line = r - shown.lineStart[at];
        std::size_t local = 0;
        U64 k = 0;
        if (shown.all) {
            local = static_cast<std::size_t>(
                        std::upper_bound(block->lineStart.begin(), block->lineStart.end(), line) -
                        block->lineStart.begin()) -
                    1;
            k = line - block->lineStart[local];
        } else {
            // The line is below the closing entry of starts, so i stays a valid index into the
            // kept rows.
            const std::vector<U64>& starts = shown.keptLine[at];
            const auto i = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), line) -
                                                    starts.begin()) -
                           1;
            local = shown.kept[at][i];
            k = line - starts[i];
        }
        const TranscriptRows& rows = block->rows;
        const std::vector<std::string>& texts = block->strings.Strings();
        const U64 row = mRows->FirstRow(at) + local;
        if (k == 0)
            items.push_back(
                {{"tx", row}, {"head", rows.heads.Text(local)}, {"tail", texts[rows.tails[local]]}});
        else
            items.push_back(
                {{"tx", row}, {"data", texts[rows.dataTexts[block->lineStart[local] - local + k - 1]]}});
    }
    // Mind the keys: "shown" counts the transactions kept, "lines" all transactions whatever the
    // query, and "rows" the display lines that "from" counts in.
    return JsonText({{"query", shown.query},
                     {"shown", shown.shownBefore.back()},
                     {"lines", mRows->Rows()},
                     {"rows", total},
                     {"from", from},
                     {"items", items}});
}

// Expects mMutex to be held and mReady to be set. A row hidden by the search is still answered in
// full, with "display" at -1.
std::string ServedReport::SelectLocked(U64 row, const std::string& query) {
    if (row >= mRows->Rows()) return JsonText({{"row", -1}});
    const std::size_t index = mRows->BlockOfRow(row);
    const std::shared_ptr<const RowBlock> block = mRows->Block(index);
    const std::size_t local = static_cast<std::size_t>(row - mRows->FirstRow(index));
    const TranscriptRows& rows = block->rows;
    const U64 first = rows.firstFrame[local], count = rows.frameCount[local];
    json out = {{"row", row},
                {"firstFrame", first},
                {"frameCount", count},
                {"display", DisplayRow(ShownFor(query), row)}};
    // A row without frames gets no "start" and "end" keys at all. Where they are given, the end is
    // one past the last frame's last sample.
    if (count > 0) {
        out["start"] = FrameStart(first);
        out["end"] = FrameEnd(first + count - 1) + 1;
    }
    json rf = json::array();
    if (rows.transaction[local] >= 0) {
        const U64 t = static_cast<U64>(rows.transaction[local]);
        // The comparison looks at the transaction number alone, so the 0 in the key plays no part
        // and the range covers every RF frame paired with the transaction. It needs the pairs
        // sorted by transaction.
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
    // mReady is read under the lock and before anything else, since mRows and the late index can
    // be used only once it is set.
    if (!mReady) return kPending;
    return SelectLocked(row, query);
}

// The row whose frames hold the frame, as a click on the waveform picks it.
std::string ServedReport::RowOfFrame(U64 frame, const std::string& query) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    return RowOfFrameLocked(frame, query);
}

// Separate from RowOfFrame so that Packet can call it with the lock already held; std::mutex must
// not be locked twice by one thread.
std::string ServedReport::RowOfFrameLocked(U64 frame, const std::string& query) {
    const S64 row = mRows->RowOfFrame(frame);
    if (row < 0) return JsonText({{"row", -1}});
    return SelectLocked(static_cast<U64>(row), query);
}

std::string ServedReport::RfRows(U64 from, U64 count) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    const std::vector<ReportRfFrame>& rf = mLateIndex.rf;
    const std::vector<std::string>& texts = mLateIndex.strings.Strings();
    json items = json::array();
    const U64 last = std::min<U64>(rf.size(), from + std::min(count, kMaxRows));
    for (U64 i = from; i < last; ++i) {
        const ReportRfFrame& f = rf[i];
        json errors = json::array();
        // f.errors is the number of a list in the string table, and each entry of that list is in
        // turn the number of a text.
        for (U32 e : mLateIndex.strings.Lists()[f.errors])
            errors.push_back(texts[e]);
        // "end" is the frame's end as stored here, while PickRf answers with one more.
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
    if (frame >= mLateIndex.rf.size()) return JsonText({{"frame", -1}});
    const ReportRfFrame& f = mLateIndex.rf[frame];
    json lit = json::array();
    S64 display = -1;
    // "rows" lists every row of the frame's transactions, hidden ones too, while "display" is the
    // place of the first one the search shows, or -1 if it shows none.
    const Shown& shown = ShownFor(query);
    for (U64 t : f.transactions)
        for (U64 row : mRows->RowsOfTransaction(t, mErrorFrames)) {
            lit.push_back(row);
            if (display < 0) display = DisplayRow(shown, row);
        }
    return JsonText(
        {{"frame", frame}, {"start", f.start}, {"end", f.end + 1}, {"rows", lit}, {"display", display}});
}

std::string ServedReport::Packet(U64 packet, const std::string& query) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mReady) return kPending;
    if (packet >= mStore.PacketCount()) return JsonText({{"row", -1}, {"error", "no such packet"}});
    const U64 first = mStore.PacketFirstFrame(packet), last = mStore.PacketLastFrame(packet);
    // Starts from the answer for the packet's first frame, then replaces "start" and "end", so
    // that they span the whole packet and not just that row. They are set even when no row holds
    // the frame and "row" is -1.
    json out = json::parse(RowOfFrameLocked(first, query));
    out["packet"] = packet;
    out["start"] = FrameStart(first);
    out["end"] = FrameEnd(last) + 1;
    return JsonText(out);
}

} // namespace vornak::view
