// The decoded transcript: one line per transaction with its time, the
// interval since the transaction before it, its bytes and its summary, and
// one line under it per data byte.
#include <algorithm>
#include <optional>
#include <string>

#include "results/ExportFormat.h"
#include "results/TranscriptWriter.h"
#include "trf7970a/TransactionDecoder.h"

namespace {

// Room set aside per data byte of a transaction before its lines are
// written: 69 characters of fill and star, the byte's text and a line feed.
// A long transaction (without an enable line the whole capture can be one)
// then fills its text in place; grown by doubling, it was copied again and
// again and touched twice its memory. Capped, since room that is never
// filled only costs address space up to a point.
constexpr U64 kDataLineRoom = 128;
constexpr U64 kMaxDataRoom = U64{1} << 30;

// One export's walk over the capture. It has a decoder of its own, so the
// bubble cache never sees an export. Its lines go either into a sink's text
// or, as parts, to a reader of lines: exactly one of the two is given.
class TranscriptWriter {
  public:
    TranscriptWriter(const AnalyzerResults& results, TranscriptSink* out, TranscriptLines* parts,
                     const TranscriptClock& clock, const TranscriptProgress& progress,
                     const TranscriptFilter& keep)
        : mResults(results), mOut(out), mParts(parts), mLines(out != nullptr ? &out->Text() : nullptr),
          mProgress(progress), mKeep(keep), mTrigger(clock.trigger), mSampleRate(clock.sampleRate),
          mRate(export_format::SingleRate(clock.sampleRate)), mExact(clock.exact), mReference(clock.trigger),
          mPrefix(export_format::PacketPrefix(0)) {}

    // Walks only the stretch, holding its first transaction's line in `head`.
    void WalkStretch(const TranscriptStretch& stretch, StretchHead& head) {
        mStretch = stretch;
        mHead = &head;
        mPacketCounter = static_cast<U32>(stretch.packet);
    }

    // Walks only the stretch, every line into the parts, the first one's
    // interval from `reference`.
    void WalkStretchFrom(const TranscriptStretch& stretch, U64 reference) {
        mStretch = stretch;
        mReference = reference;
        mPacketCounter = static_cast<U32>(stretch.packet);
    }
    U64 Reference() const { return mReference; }

    // False when the host cancelled.
    bool Run();

  private:
    void HandleStep(DecodeStep step);
    void WriteTransaction();
    void WriteDataBytes(U64 endFrame);
    void DataByteLine(const std::string& text);

    const AnalyzerResults& mResults;
    TranscriptSink* const mOut;
    TranscriptLines* const mParts;
    // The file's text not yet written: the steps before, then this step's.
    std::string* const mLines;
    const TranscriptProgress& mProgress;
    const TranscriptFilter& mKeep;
    bool mShown = true; // the transaction under way is written
    TransactionDecoder mDecoder;
    const U64 mTrigger;
    const U32 mSampleRate;
    const float mRate;
    const bool mExact;
    U64 mReference;
    U32 mPacketCounter = 0;
    std::string mPrefix;
    // A step the data-byte lines met but do not handle; the main loop takes
    // it before asking the decoder again.
    std::optional<DecodeStep> mHeldStep;
    std::string mTime;
    std::string mInterval;
    TranscriptStretch mStretch;
    StretchHead* mHead = nullptr; // walking a stretch: its first line goes here
};

bool TranscriptWriter::Run() {
    const U64 frameCount = mResults.GetNumFrames();
    mDecoder.ResetAtFrame(mResults, mStretch.first);
    for (;;) {
        DecodeStep step;
        if (mHeldStep) {
            step = *mHeldStep;
            mHeldStep.reset();
        } else {
            step = mDecoder.DecodeNext(mResults);
        }
        // A stretch ends where the walk reaches the packet that begins its end.
        if (step == DecodeStep::StepNextPacket && mDecoder.PacketFirstFrame() >= mStretch.end) break;
        HandleStep(step);
        // Cancelling drops the text of the step under way, so the file ends
        // on the last whole step.
        if (mProgress(mDecoder.NextFrame(), frameCount)) {
            if (mOut != nullptr) mOut->DropUncommitted();
            return false;
        }
        if (mOut != nullptr) mOut->Commit();
        if (step == DecodeStep::StepEndOfCapture) break;
    }
    if (mHead != nullptr) {
        mHead->lastStart = mReference;
        return true;
    }
    mProgress(frameCount, frameCount);
    return true;
}

void TranscriptWriter::HandleStep(DecodeStep step) {
    switch (step) {
    case DecodeStep::StepCommand:
    case DecodeStep::StepReadAddress:
    case DecodeStep::StepWriteAddress:
    case DecodeStep::StepError:
        WriteTransaction();
        mPrefix = export_format::kContinuationPrefix;
        break;
    case DecodeStep::StepPacketStart:
        mPrefix = export_format::PacketPrefix(mPacketCounter);
        break;
    case DecodeStep::StepNextPacket:
        ++mPacketCounter;
        break;
    case DecodeStep::StepNone:
    case DecodeStep::StepReadData:
    case DecodeStep::StepWriteData:
    case DecodeStep::StepEndOfCapture:
        break;
    }
}

void TranscriptWriter::WriteTransaction() {
    const U64 first = mDecoder.TransactionFirstFrame();
    const U64 start = mResults.GetFrame(first).mStartingSampleInclusive;
    mTime.clear();
    mInterval.clear();
    if (mExact) {
        export_format::AppendExactTime(mTime, start, mTrigger, mSampleRate);
        export_format::AppendExactInterval(mInterval, start, mReference, mSampleRate);
    } else {
        export_format::AppendTime(mTime, start, mTrigger, mRate);
        export_format::AppendInterval(mInterval, start, mReference, mRate);
    }
    mReference = start;
    // A transaction left out still moves the interval's reference on: the
    // lines shown keep the intervals of the whole transcript.
    mShown = !mKeep || mKeep(first);
    if (mHead != nullptr && !mHead->any) {
        // Its interval is the stretch before's to know: held back.
        *mHead = StretchHead{true,
                             mShown,
                             start,
                             mPrefix,
                             mTime,
                             mDecoder.HexText().Content(),
                             mDecoder.SummaryText().Content()};
    } else if (mShown && mLines != nullptr)
        export_format::AppendTransactionLine(
            *mLines,
            {mPrefix, mTime, mInterval, mDecoder.HexText().Content(), mDecoder.SummaryText().Content()});
    else if (mShown)
        mParts->Transaction({first, mDecoder.TransactionLength(), mPrefix, mTime, mInterval,
                             mDecoder.HexText().Content(), mDecoder.SummaryText().Content()});
    WriteDataBytes(first + mDecoder.TransactionLength());
}

void TranscriptWriter::DataByteLine(const std::string& text) {
    if (mLines != nullptr)
        export_format::AppendDataByteLine(*mLines, text);
    else
        mParts->DataByte(text);
}

void TranscriptWriter::WriteDataBytes(U64 endFrame) {
    if (mShown && mLines != nullptr && endFrame > mDecoder.NextFrame()) {
        const U64 room = std::min((endFrame - mDecoder.NextFrame()) * kDataLineRoom, kMaxDataRoom);
        if (mLines->capacity() - mLines->size() < room) mLines->reserve(mLines->size() + room);
    }
    while (mDecoder.NextFrame() < endFrame) {
        const DecodeStep step = mDecoder.DecodeNext(mResults);
        if (step == DecodeStep::StepReadData) {
            if (mShown) DataByteLine(mDecoder.MisoText().Content());
        } else if (step == DecodeStep::StepWriteData) {
            if (mShown) DataByteLine(mDecoder.MosiText().Content());
        } else {
            mHeldStep = step;
            return;
        }
    }
}

} // namespace

bool WriteTranscript(const AnalyzerResults& results, TranscriptSink& out, const TranscriptClock& clock,
                     const TranscriptProgress& progress, const TranscriptFilter& keep) {
    TranscriptWriter writer(results, &out, nullptr, clock, progress, keep);
    return writer.Run();
}

bool WalkTranscript(const AnalyzerResults& results, TranscriptLines& out, const TranscriptClock& clock,
                    const TranscriptProgress& progress, const TranscriptFilter& keep) {
    TranscriptWriter writer(results, nullptr, &out, clock, progress, keep);
    return writer.Run();
}

bool WriteTranscriptStretch(const AnalyzerResults& results, TranscriptSink& out, const TranscriptClock& clock,
                            const TranscriptStretch& stretch, const TranscriptProgress& progress,
                            const TranscriptFilter& keep, StretchHead& head) {
    head = StretchHead{};
    TranscriptWriter writer(results, &out, nullptr, clock, progress, keep);
    writer.WalkStretch(stretch, head);
    return writer.Run();
}

bool WalkTranscriptStretch(const AnalyzerResults& results, TranscriptLines& out, const TranscriptClock& clock,
                           const TranscriptStretch& stretch, U64 reference,
                           const TranscriptProgress& progress, U64& lastStart) {
    const TranscriptFilter every; // held by reference: it outlives the walk
    TranscriptWriter writer(results, nullptr, &out, clock, progress, every);
    writer.WalkStretchFrom(stretch, reference);
    const bool finished = writer.Run();
    lastStart = writer.Reference();
    return finished;
}

void AppendStretchHead(std::string& out, const StretchHead& head, U64 reference,
                       const TranscriptClock& clock) {
    if (!head.any || !head.shown) return;
    std::string interval;
    if (clock.exact)
        export_format::AppendExactInterval(interval, head.start, reference, clock.sampleRate);
    else
        export_format::AppendInterval(interval, head.start, reference,
                                      export_format::SingleRate(clock.sampleRate));
    export_format::AppendTransactionLine(out, {head.prefix, head.time, interval, head.hex, head.summary});
}
