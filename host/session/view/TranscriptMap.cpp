#include "host/session/view/TranscriptMap.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include <AnalyzerHelpers.h>

namespace vornak::view {

namespace {

// A data-byte line starts its text at character 69, after 65 blanks and " * ".
constexpr std::size_t kDataIndent = 65;
// How far the time column is searched for when the count of lines and the
// frames disagree.
constexpr U64 kResyncWindow = 4096;

struct TransactionLine {
    std::string head; // prefix, time and interval
    std::string time;
    std::string tail; // hex bytes and summary
};

std::optional<std::string> DataText(const std::string& line) {
    if (line.size() < kDataIndent + 3 || line.compare(kDataIndent, 3, " * ") != 0) return std::nullopt;
    if (line.find_first_not_of(' ') != kDataIndent + 1) return std::nullopt;
    return line.substr(kDataIndent + 3);
}

// "[0001]  0.0000125000    +12.499us  01 21 ... summary"
std::optional<TransactionLine> ParseTransaction(const std::string& line) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    const std::size_t close = line.find("] ");
    if (close == std::string::npos || close + 3 > line.size() || line[close + 2] != ' ') return std::nullopt;
    const std::size_t timeStart = close + 3;
    const std::size_t timeEnd = line.find(' ', timeStart);
    if (timeEnd == std::string::npos || timeEnd == timeStart) return std::nullopt;
    const std::size_t sign = line.find_first_not_of(' ', timeEnd);
    if (sign == std::string::npos || (line[sign] != '+' && line[sign] != '-')) return std::nullopt;
    const std::size_t unitEnd = line.find("s  ", sign);
    if (unitEnd == std::string::npos) return std::nullopt;
    const std::size_t headEnd = unitEnd + 3;
    return TransactionLine{line.substr(0, headEnd), line.substr(timeStart, timeEnd - timeStart),
                           line.substr(headEnd)};
}

// Walks the frames in order; each row asks for the next frame whose time
// text it carries.
class FrameCursor {
  public:
    template <typename TimeOf> U64 Find(const std::string& time, TimeOf timeOf, bool skipErrors) const {
        for (U64 f = mNext; f < mFrames.starts.size() && f < mNext + kResyncWindow; ++f) {
            if (skipErrors && (mFrames.flags[f] & DISPLAY_AS_ERROR_FLAG) != 0) continue;
            if (timeOf(mFrames.starts[f]) == time) return f;
        }
        return mNext;
    }
    explicit FrameCursor(const FrameTimes& frames) : mFrames(frames) {}
    void Consume(U64 first, U64 count) { mNext = first + count; }
    U64 Next() const { return mNext; }
    U64 Clip(U64 first, U64 count) const {
        const U64 total = mFrames.starts.size();
        return first >= total ? 0 : std::min(count, total - first);
    }

  private:
    const FrameTimes& mFrames;
    U64 mNext = 0;
};

void AddRow(TranscriptRows& rows, const std::string& head, U32 tail, U64 first, U64 count) {
    rows.heads.push_back(head);
    rows.tails.push_back(tail);
    rows.firstFrame.push_back(first);
    rows.frameCount.push_back(count);
    rows.transaction.push_back(-1);
    rows.dataCount.push_back(0);
}

// The transaction whose frames hold the frame, or -1.
S64 TransactionOf(const std::vector<TransactionFrames>& transactions, U64 frame) {
    const auto after = std::upper_bound(transactions.begin(), transactions.end(), frame,
                                        [](U64 f, const TransactionFrames& t) { return f < t.first; });
    if (after == transactions.begin() || std::prev(after)->last < frame) return -1;
    return static_cast<S64>(after - transactions.begin() - 1);
}

TranscriptRows MapDecoded(const std::vector<std::string>& lines, const FrameTimes& frames,
                          StringTable& strings, const std::vector<TransactionFrames>& transactions) {
    TranscriptRows rows;
    rows.format = TranscriptFormat::Transcript;
    const U32 empty = strings.Add("");
    // First pass: rows and their data lines; the frame count of a row is only
    // known once its data lines are counted.
    std::vector<std::string> times;
    for (const std::string& line : lines) {
        if (auto data = DataText(line); data && !rows.heads.empty() && !times.back().empty()) {
            rows.dataTexts.push_back(strings.Add(*data));
            ++rows.dataCount.back();
        } else if (auto tx = ParseTransaction(line)) {
            AddRow(rows, tx->head, strings.Add(tx->tail), 0, 0);
            times.push_back(tx->time);
        } else {
            AddRow(rows, line, empty, 0, 0);
            times.emplace_back();
        }
    }
    // A count that disagrees means the export is not the run the host
    // followed; the lines then stand on their own.
    const auto lineCount = static_cast<std::size_t>(
        std::count_if(times.begin(), times.end(), [](const std::string& t) { return !t.empty(); }));
    const bool paired = !transactions.empty() && lineCount == transactions.size();
    FrameCursor cursor(frames);
    const auto timeOf = [&](U64 sample) { return TranscriptTime(sample, frames.trigger, frames.sampleRate); };
    for (std::size_t r = 0, k = 0; r < rows.heads.size(); ++r) {
        if (times[r].empty()) {
            rows.firstFrame[r] = cursor.Next(); // keeps the rows in frame order
            continue;
        }
        U64 first = 0, count = 0;
        if (paired) {
            const TransactionFrames& t = transactions[k];
            rows.transaction[r] = static_cast<S64>(k++);
            first = t.first;
            count = cursor.Clip(first, t.last - t.first + 1);
        } else {
            first = cursor.Find(times[r], timeOf, false);
            count = cursor.Clip(first, 1 + rows.dataCount[r]);
        }
        rows.firstFrame[r] = first;
        rows.frameCount[r] = count;
        cursor.Consume(first, count);
    }
    return rows;
}

std::string CsvTime(U64 sample, U64 trigger, U32 sampleRate) {
    char text[128];
    AnalyzerHelpers::GetTimeString(sample, trigger, sampleRate, text, sizeof text);
    return text;
}

// One row per frame that is not an error, its time in the first field.
TranscriptRows MapCsv(const std::vector<std::string>& lines, const FrameTimes& frames, StringTable& strings,
                      const std::vector<TransactionFrames>& transactions) {
    TranscriptRows rows;
    rows.format = TranscriptFormat::Csv;
    const U32 empty = strings.Add("");
    FrameCursor cursor(frames);
    const auto timeOf = [&](U64 sample) { return CsvTime(sample, frames.trigger, frames.sampleRate); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0) {
            AddRow(rows, lines[i], empty, 0, 0); // the header
            continue;
        }
        const U64 first = cursor.Find(lines[i].substr(0, lines[i].find(',')), timeOf, true);
        const U64 count = cursor.Clip(first, 1);
        AddRow(rows, lines[i], empty, first, count);
        if (count > 0) rows.transaction.back() = TransactionOf(transactions, first);
        cursor.Consume(first, count);
    }
    return rows;
}

} // namespace

std::string TranscriptTime(U64 sample, U64 trigger, U32 sampleRate) {
    const auto offset = static_cast<S64>(sample - trigger);
    const float seconds = static_cast<float>(offset) / static_cast<float>(sampleRate);
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", static_cast<double>(seconds));
    return text;
}

TranscriptRows MapTranscript(const std::vector<std::string>& lines, const FrameTimes& frames,
                             StringTable& strings, const std::vector<TransactionFrames>& transactions) {
    if (lines.empty() || lines[0].rfind('[', 0) == 0) return MapDecoded(lines, frames, strings, transactions);
    return MapCsv(lines, frames, strings, transactions);
}

} // namespace vornak::view
