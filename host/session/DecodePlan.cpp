/*
 * Turns the outputs a command asked for into jobs that write them, and runs a decode around those
 * jobs. Asked rows are kept sorted and unique, opened as files in an output run, grouped by walk,
 * and each group becomes one callable that fills its files from the host's results. A streamed run
 * prepares the session, opens the files and adds the following jobs before the worker starts, then
 * adds the remaining jobs once it has ended. The plain way runs the worker to its end first and
 * then writes everything in one pass.
 */
#include "host/session/DecodePlan.h"

#include <algorithm>
#include <map>
#include <optional>

#include "host/io/OutputFile.h"
#include "host/io/ProgressBar.h"
#include "host/session/Conversation.h"
#include "host/session/DecodeOutputs.h"
#include "host/session/Findings.h"
#include "host/session/FrameLines.h"
#include "host/session/OutputRun.h"
#include "host/session/PartedWalk.h"
#include "host/session/Summary.h"

namespace vornak {

void DecodePlan::Ask(Output output, const std::string& path) {
    if (path.empty()) return;
    const OutputRow* row = &RowOf(output);
    // Asking twice for one output keeps only the later path, so a row appears at most once in the
    // plan. Rows are compared by address, which relies on RowOf giving the same table element each
    // time.
    mAsked.erase(std::remove_if(mAsked.begin(), mAsked.end(), [row](const Asked& a) { return a.row == row; }),
                 mAsked.end());
    mAsked.push_back({row, path});
    // In the table's order, so that a clash is named after the earlier row.
    const auto rank = [](const Asked& a) { return a.row - OutputRows().data(); };
    // The rank is a pointer difference, so each row must be an element of the table's own vector,
    // not a copy.
    std::sort(mAsked.begin(), mAsked.end(),
              [&](const Asked& a, const Asked& b) { return rank(a) < rank(b); });
}

const DecodePlan::Asked* DecodePlan::Find(Output output) const {
    for (const Asked& a : mAsked)
        if (a.row->output == output) return &a;
    return nullptr;
}

bool DecodePlan::Asks(Output output) const { return Find(output) != nullptr; }

void DecodePlan::RefuseClashes(const std::vector<NamedInput>& inputs) const {
    std::vector<std::string> whats;
    whats.reserve(mAsked.size());
    // All the names are built before any pointer to them is taken below: a string moved by a
    // growing vector could leave its c_str() dangling.
    for (const Asked& a : mAsked)
        whats.push_back((a.row->option != nullptr ? std::string(a.row->option) + " output" : "--output"));
    std::vector<NamedOutput> outputs;
    for (std::size_t i = 0; i < mAsked.size(); ++i)
        outputs.push_back({&mAsked[i].path, whats[i].c_str()});
    // Qualified, because the member of the same name would otherwise hide the free function.
    vornak::RefuseClashes(outputs, inputs);
}

// The file is borrowed from the output run that opened it, so an Opened must not be used after
// that run is gone.
struct DecodePlan::Opened {
    const OutputRow* row;
    std::string path;
    OutputFile* file;
};

namespace {

using Opened = DecodePlan::Opened;

// The job of one walk, writing the outputs asked of it.
OutputRun::WalkingJob JobOf(Walk walk, const std::vector<Opened>& outputs, const WalkContext& context,
                            const DecodePlan::LineNames& lineName) {
    // There is always a first output, as a group exists only once an output was pushed into it.
    // The jobs below copy it and the context, but the context itself holds references: the host,
    // options and stop token must outlive every job.
    const Opened& first = outputs.front();
    switch (walk) {
    case Walk::Export:
        return [context, first](U64& walked) {
            // A reader of standard output who follows it sees each
            // transaction as its packet closes.
            const bool lineByLine = context.options.follow && first.path == "-";
            return WriteExportWalk(context, *first.file, lineByLine, walked);
        };
    case Walk::Bubbles:
        return [context, first](U64& walked) { return WriteBubbles(context, *first.file, walked); };
    case Walk::Tabular:
        return [context, first](U64& walked) { return WriteTabular(context, *first.file, walked); };
    case Walk::Frames:
        return [context, first](U64& walked) {
            // The walk is not given the stop token, so Ctrl-C is looked at only after it returns;
            // the job then answers false even if all the lines were written.
            walked = WriteFrameLines(*context.host.GetResults(), *first.file, context.options.packets);
            return !context.stop.Requested();
        };
    case Walk::Markers:
        return [context, first, lineName](U64&) {
            WriteMarkerLines(*context.host.GetResults(), lineName, *first.file, context.options.packets);
            return !context.stop.Requested();
        };
    case Walk::Conversation: {
        ConversationOutputs files;
        for (const Opened& o : outputs) {
            // Whatever is not one of the three named outputs lands in the trace slot, so a new
            // output on this walk needs its own branch here. Slots not asked for are left as
            // ConversationOutputs sets them.
            OutputFile** slot = o.row->output == Output::Transactions ? &files.transactions
                                : o.row->output == Output::Rf         ? &files.rf
                                : o.row->output == Output::Pcap       ? &files.pcap
                                                                      : &files.trace;
            *slot = o.file;
        }
        return [context, files](U64& walked) {
            return WriteConversation(context.host, files, context.options.conversation,
                                     context.options.packets, {context.threads, context.stretchFrames},
                                     context.stop, walked);
        };
    }
    case Walk::Findings: {
        FindingsOutputs files;
        for (const Opened& o : outputs)
            (o.row->output == Output::Findings ? files.json : files.text) = o.file;
        return [context, files](U64& walked) {
            diag::Diagnosis diagnosis;
            if (!WriteFindings(context.host, files, context.options.conversation,
                               {context.threads, context.stretchFrames}, context.stop, walked, diagnosis))
                return false;
            // Reached only when the walk was not cut short, so the callback is never told a
            // partial diagnosis.
            if (context.options.diagnosed) context.options.diagnosed(diagnosis);
            return true;
        };
    }
    case Walk::Summary:
        return [context, first](U64& walked) {
            return WriteSummary(*context.host.GetResults(), *first.file, context.options.packets, walked);
        };
    }
    // Every walk returns above; this answers only a value outside the enum.
    return nullptr;
}

} // namespace

std::vector<DecodePlan::Opened> DecodePlan::Open(OutputRun& run) const {
    std::vector<Opened> opened;
    for (const Asked& a : mAsked)
        opened.push_back({a.row, a.path, &run.Output(a.path, a.row->keepsCut)});
    return opened;
}

void DecodePlan::AddJobs(OutputRun& run, const std::vector<Opened>& opened, bool follows,
                         sdkhost::AnalyzerHost& host, const OutputOptions& options, const StopToken& stop,
                         const LineNames& lineName, const FramingOptions& framing) const {
    // Bars of their own only one after another: following the worker, the
    // worker's bar tells how far everything is.
    const WalkContext context{host,
                              options,
                              stop,
                              StandardErrorIsTerminal() && !run.Following(),
                              run.Following() ? framing.workers : 1,
                              framing.stretchFrames};
    std::map<Walk, std::vector<Opened>> byWalk;
    // A following run calls this twice, and each row matches exactly one of the calls. A run that
    // does not follow ignores the flag and takes every row in a single call.
    for (const Opened& o : opened)
        if (o.row->follows == follows || !run.Following()) byWalk[o.row->walk].push_back(o);
    // One job per walk: asking for the transactions and the pcap gives one conversation job with
    // two files, so the results are walked once for both.
    for (const auto& [walk, outputs] : byWalk) {
        std::vector<OutputFile*> files;
        for (const Opened& o : outputs)
            files.push_back(o.file);
        const Opened& first = outputs.front();
        OutputRun::WalkingJob job = JobOf(walk, outputs, context, lineName);
        if (first.row->walksFrames)
            run.Add(OutputWhat(*first.row, first.path), std::move(job), files);
        else
            run.Add(
                [job = std::move(job)] {
                    // These walks have no frame count to be held to, so the number is dropped and
                    // the job is added without a name.
                    U64 unused = 0;
                    return job(unused);
                },
                files);
    }
}

void DecodePlan::Run(DecodeSession& session, const OutputOptions& options, const StopToken& stop,
                     bool streamed) const {
    const LineNames lineName = [&session](const Channel& channel) { return session.LineName(channel); };
    if (!streamed) {
        session.Run(StandardErrorIsTerminal(), stop);
        Write(session.Host(), options, stop, lineName);
        return;
    }
    // What nothing reads again is not kept: the markers unless asked for,
    // the frames every output has passed unless one reads them after the run.
    const bool framesAfter = std::any_of(mAsked.begin(), mAsked.end(), [&](const Asked& a) {
        // Both conditions are needed: without a packet range, even an output read after the run
        // does not keep the frames.
        return !a.row->follows && a.row->framesAfterRunWithPackets && options.packets;
    });
    // The checks of the bus (the findings, the trace's verdict) read the
    // start of the lines, which the worker frees behind it: recorded as
    // they are read.
    std::optional<BusRecording> busLines;
    // A copy, since the caller's options are const and the recorded lines must be put into it. It
    // and the recording are declared before the run, so they outlive the jobs that refer to them.
    OutputOptions recorded = options;
    if (Asks(Output::Findings) || Asks(Output::FindingsText) || Asks(Output::RfTrace)) {
        busLines.emplace(session.Host(), session.CaptureBeingRead());
        recorded.conversation.busLines = &busLines->Lines();
    }
    // Must come before Setup, which applies these two choices to the results it makes.
    session.ReadOnce(Asks(Output::Markers), !framesAfter);
    session.Setup();
    OutputRun run(session.Host(), true);
    // Every output is opened before the worker starts, so that one that
    // cannot be made fails before any work.
    const std::vector<Opened> opened = Open(run);
    // As many threads as frame the capture write the outputs written in
    // stretches, at once.
    AddJobs(run, opened, true, session.Host(), recorded, stop, lineName, session.Framing());
    // The session is already set up, so this starts the worker without making the results again.
    session.Start();
    run.Go();
    session.Wait(StandardErrorIsTerminal(), stop);
    // Uses the files opened before the start, now for the rows the first call passed over. If the
    // worker failed, Wait has thrown and neither this nor Finish is reached.
    AddJobs(run, opened, false, session.Host(), recorded, stop, lineName, session.Framing());
    run.Finish();
}

void DecodePlan::Write(sdkhost::AnalyzerHost& host, const OutputOptions& options, const StopToken& stop,
                       const LineNames& lineName) const {
    OutputRun run(host, false);
    // The run does not follow, so each walk gets one thread whatever the framing says.
    AddJobs(run, Open(run), false, host, options, stop, lineName, FramingOptions{1});
    const StopToken::Watch watch(stop);
    run.Finish();
}

} // namespace vornak
