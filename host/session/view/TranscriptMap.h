// The transcript panel's rows, made from the decoded frames rather than read
// back from an export. With both data lines assigned they are the
// transcript's lines, from the same walk and the same layout as the
// plug-in's transcript export, so each row is exactly one of its lines;
// otherwise they are the rows of its CSV export, made the same way. Either
// way each row knows its frames and the transaction it shows.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <AnalyzerResults.h>
#include <SdkTypes.h>

#include "host/session/view/ReportModel.h"

namespace vornak::view {

// A transaction's frames, first to last (inclusive), in the order of the run.
struct TransactionFrames {
    U64 first = 0;
    U64 last = 0;
};

// As many of `count` frames as the frames hold from `first` on, of `total`.
U64 Clip(U64 first, U64 count, U64 total);
// The transaction whose frames hold the frame, or -1.
S64 TransactionOf(const std::vector<TransactionFrames>& transactions, U64 frame);

// Ties rows (row n of them the run's row firstRow + n) to their frames: to
// transaction firstRow + n each, or without transactions, to the frames the
// walk gave them, the first and one per data byte; of `total` frames.
void PairRows(TranscriptRows& rows, U64 firstRow, const std::vector<TransactionFrames>* transactions,
              U64 total);

struct TranscriptSource {
    AnalyzerResults& results;
    U64 trigger = 0;
    U32 sampleRate = 1;
    // The run's transactions in order, as the chip model followed them: the
    // transcript's decoder gives one line to each, so the n-th line shows
    // the n-th (when their counts agree) and covers its frames.
    const std::vector<TransactionFrames>& transactions;
    // Polled while the rows are made; true stops them.
    std::function<bool()> cancelled;
};

// The transcript's rows, its times in single precision as the plug-in
// writes them; none when cancelled.
std::optional<TranscriptRows> TranscriptRowsOf(const TranscriptSource& source, StringTable& strings);

// Frames [first, end) of a run, with the clock its rows' times follow.
struct RowSpan {
    U64 trigger = 0;
    U32 sampleRate = 1;
    U64 first = 0;
    U64 end = 0;
    // For the transcript: the number of the packet that begins at `first`,
    // and the start of the transaction before it (the trigger for none).
    U64 packet = 0;
    U64 reference = 0;
};

// The rows of a stretch of the transcript (packets from a packet's first
// frame to another's), exactly the rows the whole walk gives those packets.
// Each row keeps the frames the walk gave it (frameCount 0: its caller pairs
// it); `lastStart` is the start of its last transaction. None when cancelled.
std::optional<TranscriptRows> TranscriptStretchRows(const AnalyzerResults& results, const RowSpan& span,
                                                    StringTable& strings, U64& lastStart,
                                                    const std::function<bool()>& cancelled);

// What the CSV export puts in its data fields.
struct CsvColumns {
    bool mosi = true;
    bool miso = true;
    U32 bits = 8;
    DisplayBase base = Hexadecimal;
};

// The CSV's header and one row per frame that is not an error frame, each
// row taking the transaction that holds its frame; none when cancelled.
std::optional<TranscriptRows> CsvRowsOf(const TranscriptSource& source, const CsvColumns& columns,
                                        StringTable& strings);

// The CSV's rows of the span's frames (the header first where it begins at
// frame 0), without their transactions; `packetOf` gives a frame's packet (all
// ones: none). None when cancelled.
std::optional<TranscriptRows> CsvRowsIn(const AnalyzerResults& results, const RowSpan& span,
                                        const CsvColumns& columns, const std::function<U64(U64)>& packetOf,
                                        StringTable& strings, const std::function<bool()>& cancelled);

} // namespace vornak::view
