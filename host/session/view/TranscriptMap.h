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

} // namespace vornak::view
