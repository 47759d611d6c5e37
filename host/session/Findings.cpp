/*
 * Runs the rules over a decoded run and turns what they find into JSON Lines or readable text.
 * WriteFindings lets WriteConversation fill a diagnosis during its walk, then formats that one
 * result for whichever outputs were given; DiagnoseRun is the same path with no outputs.
 * DiagnoseBus adds the checks of the electrical lines to a checker's findings, reading either a
 * BusRecording filled while the capture came in or the capture itself. Samples become printed
 * times through the TimeBase of the host, so both formats show the same moments.
 */
#include "host/session/Findings.h"

#include <algorithm>
#include <optional>

#include "diagnostics/BusRules.h"
#include "host/io/Errors.h"
#include "host/session/CaptureNotes.h"
#include "host/session/PartedWalk.h"

namespace vornak {

namespace {

constexpr const char* kIndent = "    ";

nlohmann::ordered_json EvidenceJson(const std::vector<diag::Evidence>& evidence, const TimeBase& time) {
    // Starts as an array so that a finding without evidence is written as [] and not as null,
    // which an untouched json value would give.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const diag::Evidence& e : evidence) {
        nlohmann::ordered_json item;
        item["index"] = e.index;
        item["time"] = time.Seconds(e.sample);
        item["text"] = e.text;
        list.push_back(std::move(item));
    }
    return list;
}

std::string At(const TimeBase& time, U64 sample) { return diag::TimeText(time.Seconds(sample)); }

// The evidence in time order, a line each.
std::string EvidenceText(const diag::Finding& f, const TimeBase& time) {
    struct Line {
        U64 sample;
        std::string text;
    };
    std::vector<Line> lines;
    for (const diag::Evidence& e : f.transactions)
        lines.push_back({e.sample, "transaction " + std::to_string(e.index) + " at " + At(time, e.sample) +
                                       (e.text.empty() ? "" : ": " + e.text)});
    for (const diag::Evidence& e : f.frames)
        lines.push_back(
            {e.sample, "RF frame " + std::to_string(e.index) + " at " + At(time, e.sample) + ": " + e.text});
    // Transactions were added before frames and the sort is stable, so on a shared sample the
    // transaction comes first: a transaction at 500 and frames at 400 and 500 print as frame,
    // transaction, frame.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.sample < b.sample; });
    std::string text;
    for (const Line& l : lines)
        text += kIndent + l.text + "\n";
    return text;
}

} // namespace

// The rate and trigger come from the same time base the findings are later printed with.
diag::CheckerOptions CheckerOptionsFor(sdkhost::AnalyzerHost& host, const ModelSeed& seed) {
    const TimeBase time = TimeBaseOf(host);
    diag::CheckerOptions options;
    options.sampleRate = time.rate;
    options.trigger = time.trigger;
    options.assumeIsoControl = seed.isoControl;
    options.assumedExactly = seed.exact;
    return options;
}

BusRecording::BusRecording(sdkhost::AnalyzerHost& host, sdkhost::Capture& capture)
    : mLines(BusShapeOf(ShapeOf(host))) {
    // A capture without a feed leaves mTapped null, which tells the destructor that there is no
    // tap to remove.
    if (!capture.feed) {
        mLines.TakeWhole(capture);
        return;
    }
    // The capture is kept as a plain pointer and the tap holds `this`, so the capture must outlive
    // the recording and the recording must stay where it was built.
    mTapped = &capture;
    mTap = capture.feed->AddTap(capture, [this](std::size_t line, const sdkhost::TransitionList& list,
                                                U64 from) { mLines.Take(line, list, from); });
}

// A reader still at work (a run that failed) must not hand over to a recording gone.
BusRecording::~BusRecording() {
    if (mTapped != nullptr) mTapped->feed->RemoveTap(mTap);
}

diag::Diagnosis DiagnoseBus(sdkhost::AnalyzerHost& host, const diag::Checker& checker,
                            const diag::BusLines* recorded) {
    diag::BusInput in;
    in.shape = BusShapeOf(ShapeOf(host));
    const auto capture = host.GetCapture();
    diag::BusStart start;
    // Without a capture the bus input carries no lines and no change counts, only the shape, signs
    // and time base set around this block.
    if (capture) {
        std::optional<diag::BusLines> whole;
        // With no recording given, one is made on the spot from the whole capture, so both cases
        // go on through the same Start call.
        if (recorded == nullptr) {
            whole.emplace(in.shape);
            whole->TakeWhole(*capture);
            recorded = &*whole;
        }
        start = recorded->Start(*capture);
        // `start` is declared outside this block because the input keeps its address until
        // CheckBus has read it.
        in.lines = &start;
        for (const sdkhost::CaptureLine& line : capture->lines)
            in.changes.push_back(line.transitions.size());
    }
    in.signs = checker.Signs();
    const TimeBase time = TimeBaseOf(host);
    in.sampleRate = time.rate;
    in.trigger = time.trigger;
    return diag::Diagnose(diag::CheckBus(in), checker.Findings(), checker.Counts());
}

bool WriteFindings(sdkhost::AnalyzerHost& host, const FindingsOutputs& outputs,
                   const ConversationOptions& options, const PartedOptions& parted, const StopToken& stop,
                   U64& walked, diag::Diagnosis& diagnosis) {
    // Works on a copy, so the caller's options are not left pointing at this diagnosis.
    ConversationOptions diagnosed = options;
    diagnosed.diagnosis = &diagnosis;
    // About the whole capture, whatever packets the other outputs keep.
    if (!WriteConversation(host, {}, diagnosed, std::nullopt, parted, stop, walked) || stop.Requested())
        return false;
    // Reached only after a complete walk with no stop asked, so an interrupted run leaves both
    // outputs untouched rather than holding findings from part of the traffic.
    const TimeBase time = TimeBaseOf(host);
    if (outputs.json != nullptr) WriteFindingLines(*outputs.json, diagnosis, time);
    if (outputs.text != nullptr) outputs.text->Write(FindingsText(diagnosis, time));
    return true;
}

diag::Diagnosis DiagnoseRun(sdkhost::AnalyzerHost& host, const ConversationInputs& inputs) {
    ConversationOptions options;
    options.inputs = inputs;
    diag::Diagnosis diagnosis;
    U64 walked = 0;
    PartedOptions oneWalk;
    oneWalk.threads = 1;
    // Empty outputs mean that only `diagnosis` is filled. The token never asks for a stop, so the
    // result and the frame count are not looked at.
    WriteFindings(host, {}, options, oneWalk, NeverStop(), walked, diagnosis);
    return diagnosis;
}

nlohmann::ordered_json FindingJson(const diag::Finding& f, const TimeBase& time) {
    // An ordered_json keeps keys as they are inserted, so the order of these assignments is the
    // order readers see in the output.
    nlohmann::ordered_json j;
    j["rule"] = f.rule;
    j["severity"] = diag::SeverityName(f.severity);
    j["certainty"] = diag::CertaintyName(f.certainty);
    j["message"] = f.message;
    j["time"] = time.Seconds(f.sample);
    j["transactions"] = EvidenceJson(f.transactions, time);
    j["frames"] = EvidenceJson(f.frames, time);
    j["advice"] = f.advice;
    j["source"] = f.source;
    return j;
}

void WriteFindingLines(OutputFile& out, const diag::Diagnosis& diagnosis, const TimeBase& time) {
    std::string text;
    for (const diag::Finding& f : diagnosis.findings) {
        // An indent of -1 puts the object on one line, and line breaks inside a message are
        // escaped, so each finding stays one line. With `replace`, bytes that are not UTF-8 become
        // U+FFFD instead of making dump throw.
        text += FindingJson(f, time).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text += '\n';
    }
    out.Write(text);
}

std::string FindingsText(const diag::Diagnosis& diagnosis, const TimeBase& time) {
    std::string text;
    for (const diag::Finding& f : diagnosis.findings) {
        // A finding of the bus with no place of its own is about the whole capture.
        const std::string where = f.bus && f.sample == 0 ? "" : " at " + At(time, f.sample);
        text += std::string("[") + diag::SeverityName(f.severity) + ", " + diag::CertaintyName(f.certainty) +
                "] " + f.rule + where + ": " + f.message + "\n";
        text += EvidenceText(f, time);
        text += std::string(kIndent) + "what to do: " + f.advice + "\n";
        text += std::string(kIndent) + "source: " + f.source + "\n\n";
    }
    // The verdict is added outside the loop, so a run with no findings still prints it.
    return text + diag::CheckVerdict(diagnosis) + "\n";
}

} // namespace vornak
