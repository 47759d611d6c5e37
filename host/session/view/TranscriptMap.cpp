#include "host/session/view/TranscriptMap.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "results/CsvRows.h"
#include "results/ExportFormat.h"
#include "results/TranscriptWriter.h"

namespace vornak::view {

namespace {

// Frames between two looks at the cancel call while making CSV rows.
constexpr U64 kPollStride = 4096;

void AddRow(TranscriptRows& rows, U32 prefix, std::string time, U32 gap, U32 tail, U64 first, U64 count) {
    rows.heads.prefixes.push_back(prefix);
    rows.heads.times.push_back(std::move(time));
    rows.heads.gaps.push_back(gap);
    rows.tails.push_back(tail);
    rows.firstFrame.push_back(first);
    rows.frameCount.push_back(count);
    rows.transaction.push_back(-1);
    rows.dataCount.push_back(0);
}

// Each line laid out by the transcript's own call, then cut where its parts
// meet: whatever the columns, head and tail give back the line.
class RowCollector : public TranscriptLines {
  public:
    RowCollector(TranscriptRows& rows, StringTable& strings) : mRows(rows), mStrings(strings) {}

    void Transaction(const TranscriptTransaction& line) override {
        mLine.clear();
        export_format::AppendTransactionLine(mLine,
                                             {line.prefix, line.time, line.interval, line.hex, line.summary});
        // One blank follows the prefix and one the time; the fill before the
        // interval ends it at its column, unless the texts before it run past.
        const std::size_t timeStart = line.prefix.size() + 1;
        const std::size_t timeEnd = timeStart + line.time.size();
        const std::size_t hexStart =
            std::max(timeEnd + 1 + line.interval.size(), export_format::kIntervalEndColumn);
        const std::size_t lineEnd = mLine.size() - 1; // before the line feed
        const U32 prefix = mRows.heads.parts.Add(mLine.substr(0, timeStart));
        const U32 gap = mRows.heads.parts.Add(mLine.substr(timeEnd, hexStart - timeEnd));
        const U32 tail = mStrings.Add(mLine.substr(hexStart, lineEnd - hexStart));
        AddRow(mRows, prefix, line.time, gap, tail, line.firstFrame, 0);
    }

    void DataByte(const std::string& text) override {
        mRows.dataTexts.push_back(mStrings.Add(text));
        ++mRows.dataCount.back();
    }

  private:
    TranscriptRows& mRows;
    StringTable& mStrings;
    std::string mLine;
};

bool Cancelled(const TranscriptSource& source) { return source.cancelled && source.cancelled(); }

} // namespace

U64 Clip(U64 first, U64 count, U64 total) { return first >= total ? 0 : std::min(count, total - first); }

S64 TransactionOf(const std::vector<TransactionFrames>& transactions, U64 frame) {
    const auto after = std::upper_bound(transactions.begin(), transactions.end(), frame,
                                        [](U64 f, const TransactionFrames& t) { return f < t.first; });
    if (after == transactions.begin() || std::prev(after)->last < frame) return -1;
    return static_cast<S64>(after - transactions.begin() - 1);
}

void PairRows(TranscriptRows& rows, U64 firstRow, const std::vector<TransactionFrames>* transactions,
              U64 total) {
    for (std::size_t r = 0; r < rows.heads.size(); ++r) {
        if (transactions != nullptr) {
            const U64 row = firstRow + r;
            const TransactionFrames& t = (*transactions)[row];
            rows.transaction[r] = static_cast<S64>(row);
            rows.firstFrame[r] = t.first;
            rows.frameCount[r] = Clip(t.first, t.last - t.first + 1, total);
        } else {
            rows.frameCount[r] = Clip(rows.firstFrame[r], 1 + rows.dataCount[r], total);
        }
    }
}

std::optional<TranscriptRows> TranscriptRowsOf(const TranscriptSource& source, StringTable& strings) {
    RowSpan whole;
    whole.trigger = source.trigger;
    whole.sampleRate = source.sampleRate;
    whole.end = ~U64{0};
    whole.reference = source.trigger;
    U64 lastStart = 0;
    std::optional<TranscriptRows> rows =
        TranscriptStretchRows(source.results, whole, strings, lastStart, [&] { return Cancelled(source); });
    if (!rows) return std::nullopt;
    // Both walks are the same decoder's, so their counts differ only if the
    // transactions are of another run; the rows then keep the frames the
    // walk gave them, the first and one per data byte.
    const bool paired = !source.transactions.empty() && source.transactions.size() == rows->heads.size();
    PairRows(*rows, 0, paired ? &source.transactions : nullptr, source.results.GetNumFrames());
    return rows;
}

std::optional<TranscriptRows> TranscriptStretchRows(const AnalyzerResults& results, const RowSpan& span,
                                                    StringTable& strings, U64& lastStart,
                                                    const std::function<bool()>& cancelled) {
    TranscriptRows rows;
    rows.format = TranscriptFormat::Transcript;
    // The empty text takes its place in the table first, as for the CSV's
    // rows, so the page's string table is the same whichever rows it holds.
    strings.Add("");
    TranscriptClock clock;
    clock.trigger = span.trigger;
    clock.sampleRate = span.sampleRate;
    RowCollector collector(rows, strings);
    if (!WalkTranscriptStretch(
            results, collector, clock, {span.first, span.end, span.packet}, span.reference,
            [&](U64, U64) { return cancelled && cancelled(); }, lastStart))
        return std::nullopt;
    return rows;
}

std::optional<TranscriptRows> CsvRowsOf(const TranscriptSource& source, const CsvColumns& columns,
                                        StringTable& strings) {
    AnalyzerResults& results = source.results;
    RowSpan span;
    span.trigger = source.trigger;
    span.sampleRate = source.sampleRate;
    span.end = results.GetNumFrames();
    std::optional<TranscriptRows> rows = CsvRowsIn(
        results, span, columns,
        [&results](U64 frame) { return results.GetPacketContainingFrameSequential(frame); }, strings,
        source.cancelled);
    if (rows)
        for (std::size_t r = 1; r < rows->heads.size(); ++r)
            rows->transaction[r] = TransactionOf(source.transactions, rows->firstFrame[r]);
    return rows;
}

std::optional<TranscriptRows> CsvRowsIn(const AnalyzerResults& results, const RowSpan& span,
                                        const CsvColumns& columns, const std::function<U64(U64)>& packetOf,
                                        StringTable& strings, const std::function<bool()>& cancelled) {
    TranscriptRows rows;
    rows.format = TranscriptFormat::Csv;
    const U32 empty = strings.Add("");
    const U32 none = rows.heads.parts.Add("");
    if (span.first == 0)
        AddRow(rows, none, std::string(csv_rows::kHeader, std::strlen(csv_rows::kHeader) - 1), none, empty, 0,
               0);
    const csv_rows::Layout layout{columns.mosi, columns.miso, columns.bits,
                                  columns.base, span.trigger, span.sampleRate};
    std::string row;
    for (U64 i = span.first; i < span.end; ++i) {
        if (i % kPollStride == 0 && cancelled && cancelled()) return std::nullopt;
        const Frame frame = results.GetFrame(i);
        // The plug-in flags its error frames for display as errors too; the
        // CSV leaves them out.
        if (frame.HasFlag(DISPLAY_AS_ERROR_FLAG)) continue;
        row.clear();
        csv_rows::AppendRow(row, frame, packetOf(i), layout);
        if (row.empty()) continue;
        row.pop_back(); // a row without its line feed
        AddRow(rows, none, row, none, empty, i, 1);
    }
    return rows;
}

} // namespace vornak::view
