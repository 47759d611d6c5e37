#include "host/session/ConversationWriter.h"

#include "host/io/LineBuffer.h"
#include "host/session/Findings.h"
#include "host/session/RfState.h"
#include "host/session/RfSummary.h"
#include "host/session/pcap/RfPcap.h"

namespace vornak {

namespace {

void JsonLine(LineBuffer& lines, const nlohmann::ordered_json& value) {
    // Texts from the capture are not promised to be UTF-8: replaced rather than failed on.
    lines.Text() += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    lines.EndLine();
}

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

} // namespace

U64 WriteConversation(sdkhost::AnalyzerHost& host, const ConversationOutputs& outputs,
                      const ConversationOptions& options, const std::optional<PacketRange>& packets,
                      const StopToken& stop) {
    AnalyzerResults* results = host.GetResults();
    if (results == nullptr) return 0;
    const TimeBase time = TimeBaseOf(host);
    std::optional<LineBuffer> transactions, frames, pcap;
    if (outputs.transactions != nullptr) transactions.emplace(*outputs.transactions);
    if (outputs.rf != nullptr) frames.emplace(*outputs.rf);
    if (outputs.pcap != nullptr) pcap.emplace(*outputs.pcap);
    std::optional<TraceText> trace;
    if (outputs.trace != nullptr) trace.emplace(*outputs.trace, time, options.trace);
    std::optional<RfPcapWriter> packetsOut;
    if (pcap)
        packetsOut.emplace([&pcap](const std::string& bytes) { pcap->Append(bytes); }, time, options.source);
    PacketFilter filter(packets);
    const std::function<void(const trf::Transaction&)> onTransaction = [&](const trf::Transaction& t) {
        if (filter.Keep(t) && transactions) JsonLine(*transactions, TransactionJson(t, time));
    };
    // The trace shows the diagnostics beside its frames: the rules follow
    // the walk, their checker's chip model making the frames.
    std::optional<diag::Checker> checker;
    if (trace) checker.emplace(CheckerOptionsFor(host, options.inputs.seed));
    std::function<void(const trf::RfFrame&)> onFrame;
    if (frames || trace || packetsOut)
        onFrame = [&](const trf::RfFrame& f) {
            if (trace) trace->Saw();
            if (!filter.Keep(f)) return;
            if (frames) JsonLine(*frames, RfFrameJson(f, time));
            if (trace) trace->Add(f, checker->ChangedState(f));
            if (packetsOut) packetsOut->Add(f);
        };
    ConversationInputs inputs = options.inputs;
    inputs.sampleRate = time.rate;
    const U64 walked =
        WalkConversation(*results, onTransaction, onFrame, stop, inputs, checker ? &*checker : nullptr);
    // A streamed run has freed the capture's lines behind the worker: the
    // verdict then rests on the traffic and the windows' first bytes.
    if (trace) trace->Finish(VerdictLine(DiagnoseBus(host, *checker, options.linesKept)));
    for (std::optional<LineBuffer>* lines : {&transactions, &frames, &pcap})
        if (*lines) (*lines)->Flush();
    return walked;
}

} // namespace vornak
