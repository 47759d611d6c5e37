/*
 * Formats stretches of the transcript independently and stitches them together in order.
 * WriteParted calls Write on several threads at once, so it only reads members; Join runs for one
 * stretch at a time and alone changes mReference, the time the next held-back line is measured
 * from.
 */
#include "host/session/PartedTranscript.h"

#include <any>
#include <utility>

#include <host/Access.h>
#include <host/ResultsStore.h>

#include "host/session/PartedWalk.h"

namespace vornak {

namespace {

class TranscriptStretches : public StretchWriter {
  public:
    TranscriptStretches(const AnalyzerResults& results, OutputFile& out,
                        const PartedTranscriptOptions& options)
        : mResults(results), mOut(out), mOptions(options), mReference(options.clock.trigger) {
        if (options.packets)
            // Looked up without a hint of its own: threads share the results.
            mKeep = [this](U64 frame) {
                return Keeps(mOptions.packets, sdkhost::Access::Store(mResults).PacketOfFrame(frame));
            };
    }

    bool Write(const TranscriptStretch& stretch, const StopToken& stop, std::string& text,
               std::any& carry) const override {
        // The string moves into the sink and back out, which avoids copying the text.
        StringTranscriptSink sink(std::move(text));
        StretchHead head;
        const bool finished = WriteTranscriptStretch(
            mResults, sink, mOptions.clock, stretch, [&stop](U64, U64) { return stop.Requested(); }, mKeep,
            head);
        text = std::move(sink.Text());
        carry = std::move(head);
        return finished;
    }

    // The held-back line, timed from the last transaction of the stretches
    // before (the trigger for the first).
    void Join(std::string& text, std::any& carry) override {
        // The cast throws if the carry holds another type; Write sets a StretchHead whenever it
        // returns, even when cut short.
        const StretchHead& held = std::any_cast<const StretchHead&>(carry);
        std::string head;
        AppendStretchHead(head, held, mReference, mOptions.clock);
        // Updated only after the head is timed. With last starts of 100, then a stretch where any
        // is false, the following stretch is still timed from 100.
        if (held.any) mReference = held.lastStart;
        mOut.Write(head);
        mOut.Write(text);
    }

  private:
    const AnalyzerResults& mResults;
    OutputFile& mOut;
    const PartedTranscriptOptions& mOptions;
    TranscriptFilter mKeep;
    U64 mReference;
};

} // namespace

bool WritePartedTranscript(const AnalyzerResults& results, OutputFile& out,
                           const PartedTranscriptOptions& options, const StopToken& stop, U64& walked) {
    TranscriptStretches writer(results, out, options);
    return WriteParted(results, writer, {options.threads, options.stretchFrames}, stop, walked);
}

} // namespace vornak
