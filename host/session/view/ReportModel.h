// What a report shows, gathered from a finished decoding and written into
// the page: summary, lanes, frames with their bubbles, markers, the RF
// conversation and the transcript. Every text is kept once, in the string
// table.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <AnalyzerResults.h>
#include <SdkTypes.h>
#include <host/Capture.h>

#include "rf/RfProtocol.h"

namespace vornak::view {

class StringTable {
  public:
    U32 Add(const std::string& text);
    // A list of strings, itself kept once: the bubbles of most frames repeat.
    U32 AddList(const std::vector<std::string>& texts);

    const std::vector<std::string>& Strings() const { return mStrings; }
    const std::vector<std::vector<U32>>& Lists() const { return mLists; }

  private:
    struct ListHash {
        std::size_t operator()(const std::vector<U32>& list) const;
    };
    std::vector<std::string> mStrings;
    std::unordered_map<std::string, U32> mIndex;
    std::vector<std::vector<U32>> mLists;
    std::unordered_map<std::vector<U32>, U32, ListHash> mListIndex;
};

struct ReportSummary {
    std::string file;
    std::string format;
    std::string analyzer;
    U32 sampleRate = 0;
    U64 sampleCount = 0;
    U64 trigger = 0;
    std::vector<std::pair<std::string, std::string>> settings; // title, value
    U64 packets = 0;
    U64 frames = 0;
    U64 errorFrames = 0;
    U64 markers = 0;
    U64 rfFrames = 0;
    std::vector<std::string> warnings;
};

// One line of the bus as the settings assign it: its edges are the capture
// line's own transitions.
struct ReportLane {
    std::string line; // "MOSI", "MISO", "CLOCK", "ENABLE"
    Channel channel;
    std::size_t captureLine = 0;
};

struct ReportFrames {
    std::vector<U64> starts;
    std::vector<U64> ends; // inclusive
    std::vector<U8> flags;
    // Per lane that carries bubbles: the string list of every frame.
    std::vector<std::pair<std::size_t, std::vector<U32>>> bubbles;
};

struct ReportMarkers {
    int lane = -1; // -1: a channel no lane shows
    AnalyzerResults::MarkerType type = AnalyzerResults::Dot;
    std::vector<U64> samples;
};

enum class TranscriptFormat { Transcript, Csv, None };

// What the reader sent over the air or the tag answered, as the chip model
// follows it through the transactions.
struct ReportRfFrame {
    U64 start = 0;
    U64 end = 0; // inclusive
    rf::Direction direction = rf::Direction::Tx;
    U32 protocol = 0; // strings of the table
    U32 bytes = 0;    // hex, with the last byte's bits when it is not whole
    U32 summary = 0;
    U32 errors = 0;                // a string list: the errors' names, empty for none
    std::vector<U64> transactions; // the SPI transactions that carried it, by index
};

// A finding of the firmware diagnostics, marked on the waveform where its
// evidence lies and listed beside the transcript.
struct ReportFinding {
    U64 start = 0; // its first evidence
    U64 end = 0;   // its last evidence's start
    std::string severity, certainty, rule, message, advice;
    std::vector<U64> transactions; // by index, as the RF frames name them
    std::vector<U64> frames;       // RF frames, by their place in the run
    std::vector<U64> marks;        // where each piece of evidence starts, ascending
};

// The start of each row, before its tail. A transaction line starts with
// its packet prefix, its time and its gap (the fill and the interval up to
// the bytes); prefixes and gaps repeat a lot and are kept once in `parts`,
// only the time is the row's own. A CSV row is all "time", with an empty
// prefix and gap.
struct TranscriptHeads {
    StringTable parts;
    std::vector<U32> prefixes;
    std::vector<std::string> times;
    std::vector<U32> gaps;

    std::size_t size() const { return times.size(); }
    std::string Text(std::size_t row) const {
        return parts.Strings()[prefixes[row]] + times[row] + parts.Strings()[gaps[row]];
    }
};

// The transcript's lines as rows (or the CSV's, when a data line is not
// assigned): each row's head, a tail (a string of the table, where repeated
// texts live), the frames the row stands for, the transaction it shows and,
// for a transaction line, its data-byte texts.
struct TranscriptRows {
    TranscriptFormat format = TranscriptFormat::None;
    TranscriptHeads heads;
    std::vector<U32> tails;
    std::vector<U64> firstFrame;
    std::vector<U64> frameCount;
    // Per row: the index of the transaction it shows; -1 for a row of none
    // (the CSV's header), and for every row of a transcript that did not
    // pair with the transactions.
    std::vector<S64> transaction;
    std::vector<U64> dataCount;
    std::vector<U32> dataTexts;
};

struct ReportData {
    ReportSummary summary;
    std::shared_ptr<const sdkhost::Capture> capture;
    std::vector<ReportLane> lanes;
    ReportFrames frames;
    std::vector<ReportMarkers> markers;
    std::vector<ReportRfFrame> rf;       // in the order they started
    std::vector<ReportFinding> findings; // most severe first
    std::string verdict;
    TranscriptRows transcript;
    StringTable strings;
};

} // namespace vornak::view
