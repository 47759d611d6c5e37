// The transcript's walk over a capture's frames, apart from where its text
// goes: the plug-in's export writes it through the SDK's file calls, the host
// can write it with exact times.
#pragma once

#include <functional>
#include <string>
#include <utility>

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

// The transcript kept as text, cut back to its last whole step when a
// cancel cuts one.
class StringTranscriptSink : public TranscriptSink {
  public:
    StringTranscriptSink() = default;
    // Writes into `room`, emptied first: a buffer used before keeps its
    // capacity, and so its pages.
    explicit StringTranscriptSink(std::string&& room) : mText(std::move(room)) { mText.clear(); }
    std::string& Text() override { return mText; }
    void Commit() override { mCommitted = mText.size(); }
    void DropUncommitted() override { mText.resize(mCommitted); }

  private:
    std::string mText;
    std::size_t mCommitted = 0;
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

// A transaction line's pieces before they are laid out in columns, with the
// frames it stands for: its first, and how many the decoder gave it (the
// first and the data bytes it announced; fewer may follow when the capture or
// the packet ends early).
struct TranscriptTransaction {
    U64 firstFrame;
    U64 length;
    const std::string& prefix;
    const std::string& time;
    const std::string& interval;
    const std::string& hex;
    const std::string& summary;
};

// The transcript's lines as parts, for a reader that shows them rather than
// a file: each transaction line, then one call per data-byte line under it.
class TranscriptLines {
  public:
    virtual ~TranscriptLines() = default;
    virtual void Transaction(const TranscriptTransaction& line) = 0;
    virtual void DataByte(const std::string& text) = 0;
};

// The same walk as WriteTranscript, line by line into `out`. False when the
// progress call cancelled it; the lines of the step under way were given.
bool WalkTranscript(const AnalyzerResults& results, TranscriptLines& out, const TranscriptClock& clock,
                    const TranscriptProgress& progress, const TranscriptFilter& keep = nullptr);

// A stretch of the transcript, for writing one in parts at once: the packets
// from frame `first` (the first frame of a packet, as the walk finds them)
// up to frame `end` (the first frame of a later packet, or the end of the
// frames), the first of them packet number `packet`. What it writes is the
// text of those packets in the whole transcript, but for one thing only the
// stretch before knows: the interval of its first transaction, from the
// start of the transaction before it. That line is held back, as its pieces.
struct TranscriptStretch {
    U64 first = 0;
    U64 end = ~U64{0};
    U64 packet = 0;
};

struct StretchHead {
    bool any = false;   // the stretch holds a transaction
    bool shown = false; // and its line is written (the filter keeps it)
    U64 start = 0;      // its start sample
    std::string prefix, time, hex, summary;
    U64 lastStart = 0; // the start of the stretch's last transaction
};

// Writes the stretch into `out` but for its first transaction's line, which
// is left in `head`. False when the progress call cancelled it.
bool WriteTranscriptStretch(const AnalyzerResults& results, TranscriptSink& out, const TranscriptClock& clock,
                            const TranscriptStretch& stretch, const TranscriptProgress& progress,
                            const TranscriptFilter& keep, StretchHead& head);

// The stretch's lines into `out`, the first one's interval from `reference`
// (the start of the transaction before the stretch, or the trigger for the
// first): the lines the whole walk gives for those packets. `lastStart` is
// then the start of its last transaction (`reference` for none). False when
// the progress call cancelled it.
bool WalkTranscriptStretch(const AnalyzerResults& results, TranscriptLines& out, const TranscriptClock& clock,
                           const TranscriptStretch& stretch, U64 reference,
                           const TranscriptProgress& progress, U64& lastStart);

// The held-back line, its interval from `reference` (the start of the
// transaction before it, or the trigger for the first of the transcript).
void AppendStretchHead(std::string& out, const StretchHead& head, U64 reference,
                       const TranscriptClock& clock);
