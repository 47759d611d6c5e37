// vornak decode: run the analyzer over a capture and write the plug-in's
// export (the transcript), its frames, markers, bubbles and tabular texts.
#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "host/cli/CaptureOptions.h"
#include "host/cli/Commands.h"
#include "host/cli/ModelOptions.h"
#include "host/cli/OutputOptions.h"
#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/io/InputFile.h"
#include "host/io/OutOfMemory.h"
#include "host/io/OutputFile.h"
#include "host/session/Conversation.h"
#include "host/session/DecodeOutputs.h"
#include "host/session/DecodeSession.h"
#include "host/session/Findings.h"
#include "host/session/FrameLines.h"
#include "host/session/PluginContract.h"

namespace vornak {

namespace {

struct DecodeOptions {
    std::string capture;
    ReadOptions read;
    FramingOptions framing;
    SettingsOptions settings;
    PluginOption plugin;
    std::string frames;
    std::string markers;
    std::string transactions;
    std::string rf;
    std::string findings;
    ModelOptions model;
    RangeOptions range;
    OutputOptions outputs;
    bool summary = false;
    std::optional<bool> follow; // unset: when standard output is a terminal
};

// Every output of the command at once, the plug-in's first so that a line
// output on the same file is named after it.
void RefuseOutputClashes(const DecodeOptions& o) {
    RefuseClashes({{&o.outputs.exportFile, "--export output"},
                   {&o.outputs.bubblesFile, "--bubbles output"},
                   {&o.outputs.tabularFile, "--tabular output"},
                   {&o.frames, "--frames output"},
                   {&o.markers, "--markers output"},
                   {&o.transactions, "--transactions output"},
                   {&o.rf, "--rf output"},
                   {&o.findings, "--findings output"}},
                  InputFiles(o.capture, o.settings));
}

struct FrameCounts {
    U64 frames = 0, errors = 0;
};

// Counted as the worker goes, so that the frames need not be kept.
FrameCounts CountFrames(AnalyzerResults& results, const std::optional<PacketRange>& packets, U64& walked) {
    FrameCounts counts;
    U64 count = results.GetNumFrames();
    for (U64& i = walked; i < count || (count = results.GetNumFrames()) > i; ++i) {
        const U64 packet = results.GetPacketContainingFrameSequential(i);
        if (packets && (packet == ~U64{0} || !packets->Holds(packet))) continue;
        ++counts.frames;
        if (results.GetFrame(i).HasFlag(contract::kFrameError)) ++counts.errors;
    }
    return counts;
}

void PrintSummary(AnalyzerResults& results, const FrameCounts& counts,
                  const std::optional<PacketRange>& packets) {
    const U64 frames = counts.frames, errors = counts.errors;
    U64 packetCount = results.GetNumPackets();
    if (packets)
        packetCount =
            packets->first >= packetCount ? 0 : std::min(packetCount - 1, packets->last) - packets->first + 1;
    std::cout << "frames:       " << frames << "\n"
              << "packets:      " << packetCount << "\n"
              << "error frames: " << errors << "\n";
}

void Decode(const DecodeOptions& options, const StopToken& stop) {
    RefuseOutputClashes(options);
    DecodeOptions o = options;
    o.outputs.packets = ParsePackets(o.range.packets);
    o.outputs.follow = o.follow.value_or(StandardOutputIsTerminal());
    DecodeSession session(o.plugin.Resolve());
    const bool streamed = !o.framing.unstreamed;
    if (!streamed) o.framing.workers = 1;
    session.FrameWith(o.framing);
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.outputs.trigger, streamed});
    const StopToken::Watch watch(stop);
    const ModelSeed seed = o.model.Seed();
    // The markers of some packets are found through the frames, read after
    // the run; the findings look at the whole capture's lines then.
    if (streamed && o.findings.empty())
        session.ReadOnce(!o.markers.empty(), !(!o.markers.empty() && o.outputs.packets));
    if (o.summary) {
        session.Setup();
        OutputRun run(session.Host(), streamed);
        FrameCounts counts;
        AnalyzerResults& results = session.Results();
        run.Add("the summary", [&results, &counts, &o](U64& walked) {
            counts = CountFrames(results, o.outputs.packets, walked);
            return true;
        });
        session.Start();
        run.Go();
        session.Wait(StandardErrorIsTerminal(), stop);
        run.Finish();
        PrintSummary(results, counts, o.outputs.packets);
        return;
    }
    // The outputs are written while the worker runs, each following it; all
    // are committed together once the last is written.
    session.Setup();
    OutputRun run(session.Host(), streamed);
    AnalyzerResults& results = session.Results();
    if (!o.frames.empty()) {
        OutputFile& frames = run.Output(o.frames, false);
        run.Add(OutputNamed("--frames", o.frames), [&results, &frames, &o, &stop](U64& walked) {
            walked = WriteFrameLines(results, frames, o.outputs.packets);
            return !stop.Requested();
        });
    }
    if (!o.transactions.empty() || !o.rf.empty()) {
        OutputFile* transactions = o.transactions.empty() ? nullptr : &run.Output(o.transactions, false);
        OutputFile* rf = o.rf.empty() ? nullptr : &run.Output(o.rf, false);
        const std::string what = o.transactions.empty() ? OutputNamed("--rf", o.rf)
                                                        : OutputNamed("--transactions", o.transactions);
        run.Add(what, [&session, transactions, rf, &o, &stop, &seed](U64& walked) {
            walked = WriteConversation(session.Host(), transactions, rf, o.outputs.packets, stop, seed);
            return true;
        });
    }
    const bool lineOutputs = !o.frames.empty() || !o.markers.empty() || !o.transactions.empty() ||
                             !o.rf.empty() || !o.findings.empty();
    AddOutputs(run, session.Host(), o.outputs, o.capture, lineOutputs, stop);
    session.Start();
    run.Go();
    session.Wait(StandardErrorIsTerminal(), stop);
    // The markers are read once the worker has written them all.
    if (!o.markers.empty()) {
        OutputFile& markers = run.Output(o.markers, false);
        run.Add([&results, &markers, &session, &o, &stop] {
            WriteMarkerLines(
                results, [&session](const Channel& channel) { return session.LineName(channel); }, markers,
                o.outputs.packets);
            return !stop.Requested();
        });
    }
    if (!o.findings.empty()) {
        OutputFile& findings = run.Output(o.findings, false);
        run.Add(OutputNamed("--findings", o.findings), [&session, &findings, &seed, &stop](U64& walked) {
            walked = WriteFindings(session.Host(), findings, seed, stop);
            return !stop.Requested();
        });
    }
    run.Finish();
}

} // namespace

void AddDecodeCommand(CLI::App& app, const StopToken& stop) {
    auto* cmd = app.add_subcommand(
        "decode",
        "Decode a capture and print its TRF7970A transcript (or write frames, markers, bubbles, CSV)");
    auto o = std::make_shared<DecodeOptions>();
    cmd->add_option("capture", o->capture, "The capture file ('-' reads standard input)")->required();
    AddReadOptions(*cmd, o->read);
    AddFramingOptions(*cmd, o->framing);
    o->settings.Add(*cmd);
    o->plugin.Add(*cmd);
    cmd->add_option("--frames", o->frames, "Write the frames as JSON Lines to FILE ('-': standard output)")
        ->type_name("FILE");
    cmd->add_option("--markers", o->markers, "Write the markers as JSON Lines to FILE ('-': standard output)")
        ->type_name("FILE");
    cmd->add_option("--transactions", o->transactions,
                    "Write the register transactions as JSON Lines to FILE ('-': standard output)")
        ->type_name("FILE");
    cmd->add_option("--rf", o->rf,
                    "Write the RF frames sent and received, as JSON Lines, to FILE ('-': standard output)")
        ->type_name("FILE");
    cmd->add_option("--findings", o->findings,
                    "Write the firmware diagnostics (as 'vornak check --json' prints them) as JSON Lines to "
                    "FILE ('-': standard output), about the whole capture whatever --packets keeps; the capture's "
                    "lines are kept until the run ends")
        ->type_name("FILE");
    o->model.Add(*cmd);
    AddOutputOptions(*cmd, o->outputs);
    o->range.Add(*cmd, true);
    cmd->add_flag("--summary", o->summary, "Print only the numbers of frames, packets and error frames");
    cmd->add_flag("--follow,!--no-follow", o->follow,
                  "Write the transcript on standard output line by line, each transaction as its packet "
                  "ends, for a capture still being made (e.g. raw samples piped in from a logic analyzer's "
                  "program). Default: on when standard output is a terminal");
    cmd->footer("Without an output option, writes the plug-in's export to standard output: the decoded\n"
                "transcript when MOSI and MISO are both assigned, else the CSV.");
    cmd->callback(
        [o, &stop]() { WhileDoing("decoding " + InputName(o->capture), [&] { Decode(*o, stop); }); });
}

} // namespace vornak
