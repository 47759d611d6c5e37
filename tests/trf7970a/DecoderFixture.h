// Frames laid down by hand in a bare results object, and a decoder walking
// them, for tests of the decoder alone.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <AnalyzerResults.h>

#include "framing/FrameFlags.h"
#include "support/StubResults.h"
#include "trf7970a/TransactionDecoder.h"

namespace trftest {

struct Word {
    U64 mosi;
    U64 miso = 0;
};

// Frames laid down in the SDK's results object, its text operations
// stubbed out.
class FrameLog : public testsupport::StubResults {
  public:
    // Words flagged first and last (a lone word gets both), closed into one
    // packet and committed.
    void AddPacket(const std::vector<Word>& words);
    // One frame with the flags given, committed at once.
    void AddWord(Word word, U8 flags);
    // An idle-clock error frame: flags 0x81, data never set.
    void AddErrorFrame();

  private:
    U64 mNextSample = 0;
};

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
