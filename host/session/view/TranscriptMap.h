// The export read back as rows of the report, each matched with the frames
// it describes. The plug-in's decoder is out of reach of the host (it talks
// to the plug-in through the SDK only), so the match comes from the lines
// themselves: every transaction line consumes one frame and each of its
// data-byte lines one more, in frame order; the time column confirms each
// transaction's first frame and finds it again should the count slip.
// Where the host has followed the transactions itself (they are the same
// decoder's, one line each), their own frames are taken instead.
#pragma once

#include <string>
#include <vector>

#include "host/session/view/ReportModel.h"

namespace vornak::view {

struct FrameTimes {
    const std::vector<U64>& starts;
    const std::vector<U8>& flags;
    U64 trigger;
    U32 sampleRate;
};

// A transaction's frames, first to last (inclusive), in the order of the run.
struct TransactionFrames {
    U64 first = 0;
    U64 last = 0;
};

// With transactions given, each row learns the one it shows: a transcript's
// transaction lines pair with them in order (when their counts agree), a
// CSV row takes the one that holds its frame.
TranscriptRows MapTranscript(const std::vector<std::string>& lines, const FrameTimes& frames,
                             StringTable& strings, const std::vector<TransactionFrames>& transactions = {});

// The time column of a transcript line whose transaction starts at sample:
// seconds from the trigger in single precision, as the plug-in computes them.
std::string TranscriptTime(U64 sample, U64 trigger, U32 sampleRate);

} // namespace vornak::view
