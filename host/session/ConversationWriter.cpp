#include "host/session/ConversationWriter.h"

#include <any>
#include <string_view>
#include <utility>
#include <vector>

#include "host/io/Errors.h"
#include "host/io/LineBuffer.h"
#include "host/session/ConversationLines.h"
#include "host/session/Findings.h"
#include "host/session/PartedWalk.h"
#include "host/session/RfState.h"
#include "host/session/RfSummary.h"
#include "host/session/pcap/RfPcap.h"

namespace vornak {

namespace {
constexpr unsigned kThreadsBesideRules = 2;
} // namespace

namespace {

// The trace table: its heads once a frame comes, a row a frame the filters
// let through, and the closing summary; for a capture with no RF frame at
// all, a line that says so.
class TraceText {
  public:
    TraceText(OutputFile& out, const TimeBase& time, const TraceOptions& options)
        : mLines(out), mTime(time), mUnits(options.units), mTrace(time, options) {}
    // Every frame of the run, kept by --packets or not.
    void Saw() {
        if (mFrames++ == 0) mLines.Append(mTrace.Header());
    }
    // `state`: the settings of the frame's transmit, where they changed.
    void Add(const trf::RfFrame& frame, const diag::TransmitState* state) {
        if (!mTrace.Wants(frame)) return;
        mLines.Append(WithState(mTrace.Row(frame), frame, state));
        mSummary.Add(frame);
    }
    void Finish(const std::string& verdict) {
        mLines.Append(
            mFrames == 0
                ? std::string("no RF frames: the capture shows no transmit command, interrupt or FIFO read\n")
                : mSummary.Text(mTime, mUnits));
        mLines.Append(verdict);
        mLines.Flush();
    }

  private:
    LineBuffer mLines;
    TimeBase mTime;
    TraceUnits mUnits;
    RfTrace mTrace;
    RfSummary mSummary;
    U64 mFrames = 0;
};

// What the walk writes of the transactions and RF frames it is given in
// order, whichever way they were read: one walk, or stretches joined.
class ConversationOut {
  public:
    ConversationOut(sdkhost::AnalyzerHost& host, const ConversationOutputs& outputs,
                    const ConversationOptions& options, const std::optional<PacketRange>& packets)
        : mHost(host), mTime(TimeBaseOf(host)), mBusLines(options.busLines), mDiagnosis(options.diagnosis),
          mFilter(packets) {
        if (outputs.transactions != nullptr) mTransactions.emplace(*outputs.transactions);
        if (outputs.rf != nullptr) mFrames.emplace(*outputs.rf);
        if (outputs.pcap != nullptr) mPcap.emplace(*outputs.pcap);
        if (outputs.trace != nullptr) mTrace.emplace(*outputs.trace, mTime, options.trace);
        if (mPcap)
            mPacketsOut.emplace([this](const std::string& bytes) { mPcap->Append(bytes); }, mTime,
                                options.source);
        // The trace shows the diagnostics beside its frames: the rules follow
        // the walk, their checker's chip model making the frames.
        if (mTrace || mDiagnosis != nullptr) mChecker.emplace(CheckerOptionsFor(host, options.inputs.seed));
        mInputs = options.inputs;
        mInputs.sampleRate = mTime.rate;
    }

    const TimeBase& Time() const { return mTime; }
    const ConversationInputs& Inputs() const { return mInputs; }
    diag::Checker* Checker() { return mChecker ? &*mChecker : nullptr; }
    bool WritesTransactions() const { return mTransactions.has_value(); }
    bool WritesFrames() const { return mFrames || mTrace || mPacketsOut; }

    // A transaction of the run, in order. `rest`: its line's rest, made
    // beforehand where it is kept; null: made here.
    void Transaction(const trf::Transaction& t, const std::string_view* rest = nullptr) {
        if (!mFilter.Keep(t) || !mTransactions) return;
        std::string& line = mTransactions->Text();
        if (rest != nullptr) {
            AppendTransactionLineStart(line, t.index);
            line += *rest;
        } else {
            AppendTransactionLine(line, t, mTime);
        }
        mTransactions->EndLine();
    }
    void Frame(const trf::RfFrame& f) {
        if (mTrace) mTrace->Saw();
        if (!mFilter.Keep(f)) return;
        if (mFrames) {
            AppendRfFrameLine(mFrames->Text(), f, mTime);
            mFrames->EndLine();
        }
        if (mTrace) mTrace->Add(f, mChecker->ChangedState(f));
        if (mPacketsOut) mPacketsOut->Add(f);
    }
    void Finish() {
        // The checks of the bus read the start of the lines, recorded where
        // the run frees them behind the worker.
        if (mChecker) {
            diag::Diagnosis diagnosis = DiagnoseBus(mHost, *mChecker, mBusLines);
            if (mTrace) mTrace->Finish(VerdictLine(diagnosis));
            if (mDiagnosis != nullptr) *mDiagnosis = std::move(diagnosis);
        }
        for (std::optional<LineBuffer>* lines : {&mTransactions, &mFrames, &mPcap})
            if (*lines) (*lines)->Flush();
    }

  private:
    sdkhost::AnalyzerHost& mHost;
    const TimeBase mTime;
    const diag::BusLines* const mBusLines;
    diag::Diagnosis* const mDiagnosis;
    ConversationInputs mInputs;
    PacketFilter mFilter;
    std::optional<LineBuffer> mTransactions, mFrames, mPcap;
    std::optional<TraceText> mTrace;
    std::optional<RfPcapWriter> mPacketsOut;
    std::optional<diag::Checker> mChecker;
};

// A stretch's transactions as data, and the rest of each one's line where
// the --transactions output keeps it (its end in the stretch's text).
struct DecodedStretch {
    std::vector<trf::Transaction> transactions;
    std::vector<std::size_t> restEnds; // by transaction; none without the output
};

// The conversation in stretches: the pool decodes each stretch's
// transactions and makes their lines but for the index, a running count;
// the join numbers them, writes their lines, and runs the chip model over
// them, whose state is the one thing that truly carries from stretch to
// stretch.
class ConversationStretches : public StretchWriter {
  public:
    ConversationStretches(const AnalyzerResults& results, ConversationOut& out,
                          const std::optional<PacketRange>& packets)
        : mResults(results), mOut(out), mPackets(packets), mTime(out.Time()),
          mWritesTransactions(out.WritesTransactions()) {
        if (mOut.WritesFrames() || mOut.Checker() != nullptr) mModel.emplace(mOut.Inputs(), mOut.Checker());
    }

    bool Write(const TranscriptStretch& stretch, const StopToken& stop, std::string& text,
               std::any& carry) const override {
        PacketsInOrder packets(mResults);
        trf::TransactionReader reader(mResults, stretch.first, stretch.end,
                                      [&packets](U64 frame) { return packets.Of(frame); });
        // An earlier stretch's, emptied here rather than on the join's thread.
        if (std::any_cast<DecodedStretch>(&carry) == nullptr) carry = DecodedStretch();
        DecodedStretch& decoded = *std::any_cast<DecodedStretch>(&carry);
        decoded.transactions.clear();
        decoded.restEnds.clear();
        trf::Transaction t;
        bool finished = true;
        while (reader.Next(t)) {
            // Only whole transactions are handed on: the join then writes
            // whole lines.
            if (stop.Requested()) {
                finished = false;
                break;
            }
            if (mWritesTransactions) {
                if (Keeps(mPackets, t.packet)) AppendTransactionLineRest(text, t, mTime);
                decoded.restEnds.push_back(text.size());
            }
            decoded.transactions.push_back(std::move(t));
        }
        return finished;
    }

    void Join(std::string& text, std::any& carry) override {
        DecodedStretch& decoded = std::any_cast<DecodedStretch&>(carry);
        std::size_t restStart = 0;
        for (std::size_t i = 0; i < decoded.transactions.size(); ++i) {
            trf::Transaction& t = decoded.transactions[i];
            t.index += mCount;
            if (mWritesTransactions) {
                const std::string_view rest(text.data() + restStart, decoded.restEnds[i] - restStart);
                restStart = decoded.restEnds[i];
                mOut.Transaction(t, &rest);
            } else {
                mOut.Transaction(t);
            }
            if (mModel) mModel->Apply(t, mMade);
            Deliver();
        }
        mCount += decoded.transactions.size();
    }

    // Every stretch joined: the frames the model still holds open.
    void Finish() {
        if (mModel) mModel->Finish(mMade);
        Deliver();
    }

  private:
    void Deliver() {
        for (const trf::RfFrame& frame : mMade)
            mOut.Frame(frame);
        mMade.clear();
    }

    const AnalyzerResults& mResults;
    ConversationOut& mOut;
    const std::optional<PacketRange>& mPackets;
    // Read on the pool's threads, apart from the outputs the join writes.
    const TimeBase mTime;
    const bool mWritesTransactions;
    std::optional<ConversationModel> mModel;
    std::vector<trf::RfFrame> mMade;
    U64 mCount = 0; // transactions joined
};

} // namespace

bool WriteConversation(sdkhost::AnalyzerHost& host, const ConversationOutputs& outputs,
                       const ConversationOptions& options, const std::optional<PacketRange>& packets,
                       const PartedOptions& parted, const StopToken& stop, U64& walked) {
    walked = 0;
    AnalyzerResults* results = host.GetResults();
    if (results == nullptr) return true;
    ConversationOut out(host, outputs, options, packets);
    if (parted.threads != 1) {
        ConversationStretches writer(*results, out, packets);
        // With the rules to run (the trace's verdict) the join, which runs
        // them in order, is the slowest step by far: more threads than two
        // would only hold more stretches waiting for it.
        PartedOptions pool = parted;
        if (out.Checker() != nullptr && (pool.threads == 0 || pool.threads > kThreadsBesideRules))
            pool.threads = kThreadsBesideRules;
        if (!WriteParted(*results, writer, pool, stop, walked)) return false;
        writer.Finish();
        out.Finish();
        return true;
    }
    std::function<void(const trf::RfFrame&)> onFrame;
    if (out.WritesFrames()) onFrame = [&out](const trf::RfFrame& f) { out.Frame(f); };
    walked = WalkConversation(
        *results, [&out](const trf::Transaction& t) { out.Transaction(t); }, onFrame, stop, out.Inputs(),
        out.Checker());
    out.Finish();
    return true;
}

} // namespace vornak
