/*
 * Cuts a run's frames into blocks, counts the rows of each on several threads, and makes the rows
 * again when they are asked for. Build comes first: it cuts, counts the blocks in parallel, then
 * adds up first rows and time references in order, since each depends on the blocks before. Pair
 * follows with the run's transactions and ties them to the rows. Block and RowOfFrame change the
 * short list of kept blocks and so belong to one thread at a time, while Make changes no member.
 */
#include "host/session/view/RowBlocks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

#include <host/Access.h>
#include <host/ResultsStore.h>

#include "host/io/Cores.h"
#include "host/session/PluginContract.h"
#include "results/TranscriptWriter.h"

namespace vornak::view {

namespace {

// Frames a block holds at least: a few thousand rows, made again in a few
// milliseconds when the page scrolls to them.
constexpr U64 kBlockFrames = U64{1} << 12;
// Blocks kept made: a screenful of rows needs one or two.
constexpr std::size_t kKeptBlocks = 32;

// Counts a stretch's rows without keeping them.
class RowCounter : public TranscriptLines {
  public:
    void Transaction(const TranscriptTransaction& line) override {
        if (rows++ == 0) firstFrame = line.firstFrame;
        ++lines;
    }
    void DataByte(const std::string&) override { ++lines; }
    U64 rows = 0, lines = 0, firstFrame = 0;
};

} // namespace

unsigned ViewThreads() { return UsableCores(); }

void OnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    auto work = [&] {
        while (!failed.load()) {
            // Each index is handed out once, so a task needs no lock for what belongs to its own
            // index.
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                task(i);
            } catch (...) {
                // The exchange lets only the first failing thread write the pointer, and the joins
                // below come before it is read.
                if (!failed.exchange(true)) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    // The calling thread does a share too, so one fewer is started: 8 threads and 3 tasks start 2.
    // With no tasks nothing is subtracted, which keeps the unsigned 0 from wrapping.
    const std::size_t extra = std::min<std::size_t>(std::max(threads, 1u), count) - (count > 0 ? 1 : 0);
    for (std::size_t t = 0; t < extra; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    if (failure) std::rethrow_exception(failure);
}

RowBlocks::RowBlocks(const AnalyzerResults& results, const PanelRows& panel)
    : mResults(results), mPanel(panel) {}

// Where the transcript's walk finds packets: a frame with the first flag, or
// one after a frame with the last (the CSV's rows need no such cut).
RowSpan RowBlocks::Span(U64 first, U64 end, U64 packet) const {
    RowSpan span;
    span.trigger = mPanel.trigger;
    span.sampleRate = mPanel.sampleRate;
    span.first = first;
    span.end = end;
    span.packet = packet;
    return span;
}

void RowBlocks::Cut() {
    const U64 count = mResults.GetNumFrames();
    const U64 least = mPanel.blockFrames != 0 ? mPanel.blockFrames : kBlockFrames;
    // A block closes at the first packet start that leaves it long enough, so no packet is split.
    // With least 2 and packets beginning at frames 0, 3, 4 and 6 of 7, the blocks are [0,3), [3,6)
    // and [6,7), and their first packets are 0, 1 and 3.
    U64 first = 0, firstPacket = 0, packets = 0;
    bool lastEnded = false;
    for (U64 i = 0; i < count; ++i) {
        bool begins = true;
        if (mPanel.format == TranscriptFormat::Transcript) {
            const U8 flags = mResults.GetFrame(i).mFlags;
            begins = i == 0 || (flags & contract::kFramePacketFirst) != 0 || lastEnded;
            lastEnded = (flags & contract::kFramePacketLast) != 0;
        }
        if (!begins) continue;
        if (i >= first + least) {
            mBlocks.push_back({Span(first, i, firstPacket)});
            first = i;
            firstPacket = packets;
        }
        ++packets;
    }
    // Always one block at least: the CSV's header is a row of block 0.
    if (count > first || mBlocks.empty()) mBlocks.push_back({Span(first, count, firstPacket)});
}

bool RowBlocks::Count(Entry& entry, const std::function<bool()>& cancelled) const {
    if (mPanel.format == TranscriptFormat::Transcript) {
        RowCounter counter;
        // The clock gets no reference to the transaction before, since that block may still be
        // being counted. RowCounter drops the texts, so only the counts and the last start matter
        // here.
        TranscriptClock clock;
        clock.trigger = mPanel.trigger;
        clock.sampleRate = mPanel.sampleRate;
        const RowSpan& span = entry.frames;
        if (!WalkTranscriptStretch(
                mResults, counter, clock, {span.first, span.end, span.packet}, 0,
                [&](U64, U64) { return cancelled && cancelled(); }, entry.lastStart))
            return false;
        entry.rows = counter.rows;
        entry.lines = counter.lines;
        entry.firstRowFrame = counter.firstFrame;
        return true;
    }
    const bool header = entry.frames.first == 0;
    entry.rows = header ? 1 : 0;
    entry.firstRowFrame = 0;
    for (U64 i = entry.frames.first; i < entry.frames.end; ++i) {
        if (mResults.GetFrame(i).HasFlag(DISPLAY_AS_ERROR_FLAG)) continue;
        // In block 0 the header has already made rows 1, so its firstRowFrame stays 0; a later
        // block takes its first frame without the error flag.
        if (entry.rows++ == 0) entry.firstRowFrame = i;
    }
    entry.lines = entry.rows;
    return true;
}

bool RowBlocks::Build(unsigned threads, const std::function<bool()>& cancelled) {
    Cut();
    std::atomic<bool> stopped{false};
    OnThreads(mBlocks.size(), threads, [&](std::size_t b) {
        if (!stopped.load() && !Count(mBlocks[b], cancelled)) stopped = true;
    });
    if (stopped.load()) return false;
    // Once the counts are in, one pass in order places the blocks: counts of 3, 0 and 2 give first
    // rows 0, 3 and 3. A transcript block without rows hands on the earlier reference, as it has
    // no transaction of its own to measure from.
    U64 row = 0, reference = mPanel.trigger;
    for (Entry& entry : mBlocks) {
        entry.firstRow = row;
        row += entry.rows;
        entry.frames.reference = reference;
        if (entry.rows > 0 && mPanel.format == TranscriptFormat::Transcript) reference = entry.lastStart;
    }
    return true;
}

void RowBlocks::Pair(std::vector<TransactionFrames> transactions) {
    mTransactions = std::move(transactions);
    // As TranscriptRowsOf pairs them.
    mPaired = mPanel.format == TranscriptFormat::Transcript && !mTransactions.empty() &&
              mTransactions.size() == Rows();
    // RowOfFrame searches the blocks by firstRowFrame, so once rows show transactions it becomes
    // the first frame of the block's first transaction.
    if (mPaired)
        for (Entry& entry : mBlocks)
            if (entry.rows > 0) entry.firstRowFrame = mTransactions[entry.firstRow].first;
    // Blocks made before this were tied without these transactions and would go on showing the old
    // pairing.
    mKept.clear();
}

std::size_t RowBlocks::BlockOfRow(U64 row) const {
    // Takes the last block whose firstRow is at or below the row. An empty block shares its
    // firstRow with the next, so with first rows 0, 3 and 3, row 3 lands in the third block, which
    // holds it.
    const auto after = std::upper_bound(mBlocks.begin(), mBlocks.end(), row,
                                        [](U64 r, const Entry& e) { return r < e.firstRow; });
    return static_cast<std::size_t>(after - mBlocks.begin()) - 1;
}

void RowBlocks::Tie(RowBlock& block, const Entry& entry) const {
    TranscriptRows& rows = block.rows;
    if (mPanel.format == TranscriptFormat::Csv) {
        for (std::size_t r = 0; r < rows.heads.size(); ++r)
            if (rows.frameCount[r] > 0)
                rows.transaction[r] = TransactionOf(mTransactions, rows.firstFrame[r]);
    } else {
        PairRows(rows, entry.firstRow, mPaired ? &mTransactions : nullptr, mResults.GetNumFrames());
    }
    block.lineStart.assign(rows.heads.size() + 1, 0);
    // A row takes one line and one more for each data line: data counts of 2 and 0 give starts 0,
    // 3 and 4.
    for (std::size_t r = 0; r < rows.heads.size(); ++r)
        block.lineStart[r + 1] = block.lineStart[r] + 1 + rows.dataCount[r];
}

std::shared_ptr<const RowBlock> RowBlocks::Make(std::size_t index,
                                                const std::function<bool()>& cancelled) const {
    const Entry& entry = mBlocks[index];
    auto block = std::make_shared<RowBlock>();
    std::optional<TranscriptRows> rows;
    if (mPanel.format == TranscriptFormat::Transcript) {
        U64 lastStart = 0;
        rows = TranscriptStretchRows(mResults, entry.frames, block->strings, lastStart, cancelled);
    } else {
        const sdkhost::ResultsStore& store = sdkhost::Access::Store(mResults);
        rows = CsvRowsIn(
            mResults, entry.frames, mPanel.csv, [&store](U64 frame) { return store.PacketOfFrame(frame); },
            block->strings, cancelled);
    }
    if (!rows) return nullptr;
    block->rows = std::move(*rows);
    // The same walk over the same frames: a count that differs is a fault of
    // the view's own, never of the capture.
    if (block->rows.heads.size() != entry.rows)
        throw std::logic_error("a block of the transcript made " + std::to_string(block->rows.heads.size()) +
                               " rows, counted " + std::to_string(entry.rows));
    Tie(*block, entry);
    return block;
}

std::shared_ptr<const RowBlock> RowBlocks::Block(std::size_t index) {
    for (auto at = mKept.begin(); at != mKept.end(); ++at)
        if (at->first == index) {
            // The block asked for last moves to the front without being copied, so the back of the
            // list is the one to drop.
            mKept.splice(mKept.begin(), mKept, at);
            return mKept.front().second;
        }
    std::shared_ptr<const RowBlock> block = Make(index, nullptr);
    mKept.emplace_front(index, block);
    if (mKept.size() > kKeptBlocks) mKept.pop_back();
    return block;
}

S64 RowBlocks::RowOfFrame(U64 frame) {
    // The last block whose rows start at or before the frame.
    auto startOf = [](const Entry& e) { return e.rows > 0 ? e.firstRowFrame : e.frames.first; };
    auto after = std::upper_bound(mBlocks.begin(), mBlocks.end(), frame,
                                  [&](U64 f, const Entry& e) { return f < startOf(e); });
    // A block without rows has nothing that could hold the frame, so the search steps back to one
    // with rows.
    while (after != mBlocks.begin() && std::prev(after)->rows == 0)
        --after;
    if (after == mBlocks.begin()) return -1;
    const std::size_t index = static_cast<std::size_t>(after - mBlocks.begin()) - 1;
    const std::shared_ptr<const RowBlock> block = Block(index);
    const TranscriptRows& rows = block->rows;
    const auto at = std::upper_bound(rows.firstFrame.begin(), rows.firstFrame.end(), frame);
    S64 row = static_cast<S64>(at - rows.firstFrame.begin()) - 1;
    while (row >= 0 && rows.frameCount[static_cast<std::size_t>(row)] == 0)
        --row;
    if (row < 0) return -1;
    const auto r = static_cast<std::size_t>(row);
    // The row found is the last with frames to start at or before this one. A frame past its end,
    // such as an error frame in the CSV, is in no row.
    if (frame >= rows.firstFrame[r] + rows.frameCount[r]) return -1;
    return static_cast<S64>(mBlocks[index].firstRow + r);
}

std::vector<U64> RowBlocks::RowsOfTransaction(U64 t, const std::vector<U64>& errorFrames) const {
    std::vector<U64> rows;
    if (mPaired && t < Rows()) rows.push_back(t);
    if (mPanel.format != TranscriptFormat::Csv || t >= mTransactions.size()) return rows;
    // A CSV row per frame but the error frames, after the header.
    const U64 total = mResults.GetNumFrames();
    for (U64 f = mTransactions[t].first; f <= mTransactions[t].last && f < total; ++f) {
        const auto errors = std::lower_bound(errorFrames.begin(), errorFrames.end(), f);
        if (errors != errorFrames.end() && *errors == f) continue;
        // One for the header, less the error frames before f, which have no row. With error frames
        // 2 and 5, frame 6 is row 1 + 6 - 2 = 5. This needs errorFrames in ascending order.
        rows.push_back(1 + f - static_cast<U64>(errors - errorFrames.begin()));
    }
    return rows;
}

} // namespace vornak::view
