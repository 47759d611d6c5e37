// Frames laid down by hand in a bare results object, and a decoder walking
// them, for tests of the decoder alone.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <AnalyzerResults.h>

#include "framing/FrameFlags.h"
#include "support/FrameLog.h"
#include "trf7970a/TransactionDecoder.h"

namespace trftest {

using testsupport::FrameLog;
using testsupport::Word;

// What one DecodeNext left behind.
struct StepRecord {
    DecodeStep step;
    U64 currentFrame;
    U64 nextFrame;
    U64 transactionFirstFrame;
    U64 transactionLength;
    std::string summary;
    std::string mosi;
    std::string miso;
    std::string hex;
};

StepRecord Record(const TransactionDecoder& decoder);

// Resets at frame 0 and steps until StepEndOfCapture (that step included),
// failing the test after `limit` steps.
std::vector<StepRecord> Walk(const AnalyzerResults& results, TransactionDecoder& decoder,
                             size_t limit = 10000);

// The frames consumed, in order of consumption.
std::vector<U64> ConsumedFrames(const std::vector<StepRecord>& steps);
bool Consumes(DecodeStep step);

const char* StepName(DecodeStep step);

} // namespace trftest

// Step codes by name in assertion messages.
void PrintTo(DecodeStep step, std::ostream* os);
