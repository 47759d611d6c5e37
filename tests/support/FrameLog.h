// Frames laid down by hand, 10 samples apart, in a bare results object, the
// way the worker would commit them: for tests of what reads frames back.
#pragma once

#include <vector>

#include "support/StubResults.h"

namespace testsupport {

struct Word {
    U64 mosi;
    U64 miso = 0;
};

class FrameLog : public StubResults {
  public:
    explicit FrameLog(U64 firstSample = 0) : mNextSample(firstSample) {}

    // Words flagged first and last (a lone word gets both), closed into one
    // packet and committed.
    void AddPacket(const std::vector<Word>& words);
    // One frame with the flags given, committed at once.
    void AddWord(Word word, U8 flags);
    // An idle-clock error frame: flags 0x81, data never set. It joins the
    // packet closed next.
    void AddErrorFrame();

  private:
    U64 mNextSample;
};

} // namespace testsupport
