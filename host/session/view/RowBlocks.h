// The served view's transcript panel by block. The frames are cut where
// packets begin into blocks of a few thousand; every block is walked once,
// many at a time, for what the page needs to know of all of them (how many
// rows and lines it holds, where its last transaction starts), and its rows
// are made again from its frames when the page asks for them. So the view
// holds an index of blocks rather than every row's text, and the rows are
// there as soon as the blocks are counted, not after one walk over them all.
// A block's rows are those of the one walk, byte for byte.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <AnalyzerResults.h>
#include <SdkTypes.h>

#include "host/session/view/ReportModel.h"
#include "host/session/view/TranscriptMap.h"

namespace vornak::view {

// The threads the view's work of many blocks takes: the cores this process
// may run on.
unsigned ViewThreads();

// Runs task(0) .. task(count - 1) on up to `threads` threads, this one
// among them; the first failure is thrown once all have stopped.
void OnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

// What the panel shows and how its rows are made.
struct PanelRows {
    TranscriptFormat format = TranscriptFormat::Transcript;
    U64 trigger = 0;
    U32 sampleRate = 1;
    CsvColumns csv;      // for the CSV's rows
    U64 blockFrames = 0; // a block's frames at least; 0: the default
};

// One block's rows, their texts in a table of their own, and where each
// row's lines start among the block's lines (rows + 1 entries).
struct RowBlock {
    TranscriptRows rows;
    StringTable strings;
    std::vector<U64> lineStart;
    std::size_t size() const { return rows.heads.size(); }
    U64 Lines(std::size_t row) const { return lineStart[row + 1] - lineStart[row]; }
};

class RowBlocks {
  public:
    // The transactions tie rows to the RF frames: with as many as there
    // are transcript rows, row n shows transaction n; a CSV row shows the
    // transaction that holds its frame.
    RowBlocks(const AnalyzerResults& results, const PanelRows& panel);

    // Cuts and counts every block on `threads` threads at once; false when
    // `cancelled` stopped it.
    bool Build(unsigned threads, const std::function<bool()>& cancelled);
    // After Build: the run's transactions (kept for the rows' frames).
    void Pair(std::vector<TransactionFrames> transactions);

    TranscriptFormat Format() const { return mPanel.format; }
    U64 Rows() const { return mBlocks.empty() ? 0 : mBlocks.back().firstRow + mBlocks.back().rows; }
    std::size_t Blocks() const { return mBlocks.size(); }
    U64 FirstRow(std::size_t block) const { return mBlocks[block].firstRow; }
    U64 RowCount(std::size_t block) const { return mBlocks[block].rows; }
    U64 LineCount(std::size_t block) const { return mBlocks[block].lines; }
    std::size_t BlockOfRow(U64 row) const;
    // The row whose frames hold the frame, or -1.
    S64 RowOfFrame(U64 frame);
    // The rows that show transaction t, ascending.
    std::vector<U64> RowsOfTransaction(U64 t, const std::vector<U64>& errorFrames) const;

    // The block's rows: the last few asked for are kept. Not for several
    // threads at once.
    std::shared_ptr<const RowBlock> Block(std::size_t block);
    // Made afresh, from any thread; null when cancelled.
    std::shared_ptr<const RowBlock> Make(std::size_t block, const std::function<bool()>& cancelled) const;

  private:
    struct Entry {
        RowSpan frames;    // its frames, the first packet's number, the transaction before
        U64 lastStart = 0; // the start of its last transaction
        U64 firstRow = 0;
        U64 rows = 0;
        U64 lines = 0;         // rows and their data lines
        U64 firstRowFrame = 0; // the first frame of its first row
    };
    RowSpan Span(U64 first, U64 end, U64 packet) const;
    void Cut();
    bool Count(Entry& entry, const std::function<bool()>& cancelled) const;
    void Tie(RowBlock& block, const Entry& entry) const;

    const AnalyzerResults& mResults;
    PanelRows mPanel;
    std::vector<Entry> mBlocks;
    std::vector<TransactionFrames> mTransactions;
    bool mPaired = false;
    std::list<std::pair<std::size_t, std::shared_ptr<const RowBlock>>> mKept; // newest first
};

} // namespace vornak::view
