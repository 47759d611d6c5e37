// The transcript's walk over a capture's frames, apart from where its text
// goes: the plug-in's export writes it through the SDK's file calls, the host
// can write it with exact times.
#pragma once

#include <functional>
#include <string>

#include <AnalyzerResults.h>
#include <SdkTypes.h>

// Where the transcript's text goes: writers append to Text(), then Commit()
// once a step is whole; DropUncommitted() forgets a step a cancel cut.
class TranscriptSink {
  public:
    virtual ~TranscriptSink() = default;
    virtual std::string& Text() = 0;
    virtual void Commit() = 0;
    virtual void DropUncommitted() = 0;
};

struct TranscriptClock {
    U64 trigger = 0;
    U32 sampleRate = 1;
    // The stored form computes in single precision; exact times come from
    // the sample numbers alone, in the same columns and formats.
    bool exact = false;
};

// (frames done, frames in all); true cancels.
using TranscriptProgress = std::function<bool(U64, U64)>;

// Given a transaction's first frame, whether its lines are written; none:
// all are.
using TranscriptFilter = std::function<bool(U64)>;

// Writes the whole transcript; false when the progress call cancelled it,
// which leaves the text of the last whole step.
bool WriteTranscript(const AnalyzerResults& results, TranscriptSink& out, const TranscriptClock& clock,
                     const TranscriptProgress& progress, const TranscriptFilter& keep = nullptr);
