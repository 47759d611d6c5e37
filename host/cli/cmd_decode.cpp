// vornak decode: run the analyzer over a capture and write the outputs the
// user asks for: the plug-in's export (the transcript), the frames, markers,
// bubbles, tabular texts, transactions and RF frames, each a row of the
// decode plan.
#include <map>
#include <memory>
#include <optional>

#include "host/cli/CaptureOptions.h"
#include "host/cli/ChannelMap.h"
#include "host/cli/Commands.h"
#include "host/cli/ModelOptions.h"
#include "host/cli/OutputOptions.h"
#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/io/InputFile.h"
#include "host/io/OutOfMemory.h"
#include "host/session/Conversation.h"
#include "host/session/DecodePlan.h"
#include "host/session/DecodeSession.h"

namespace vornak {

namespace {

struct DecodeOptions {
    std::string capture;
    ReadOptions read;
    FramingOptions framing;
    SettingsOptions settings;
    PluginOption plugin;
    std::map<Output, std::string> paths;
    RangeOptions range;
    OutputOptions outputs;
    bool summary = false;
    std::optional<bool> follow; // unset: when standard output is a terminal
    std::string irq;            // the chip's IRQ line, for the RF outputs' delays
    ModelOptions model;
};

DecodePlan PlanOf(const DecodeOptions& o) {
    DecodePlan plan;
    // The numbers only, whatever else was asked for.
    if (o.summary) {
        plan.Ask(Output::Summary, "-");
        return plan;
    }
    for (const auto& [output, path] : o.paths)
        plan.Ask(output, path);
    // Without an output option, the export goes to standard output.
    if (plan.Empty()) plan.Ask(Output::Export, "-");
    return plan;
}

void Decode(DecodeOptions o, const StopToken& stop) {
    const DecodePlan plan = PlanOf(o);
    plan.RefuseClashes(InputFiles(o.capture, o.settings));
    if (plan.Asks(Output::Pcap) && o.paths[Output::Pcap] == "-" && StandardOutputIsTerminal())
        BadInput("--pcap -: standard output is a terminal; name a file, or pipe it (--pcap - | wireshark -k "
                 "-i -)");
    if (!o.irq.empty() && !plan.Asks(Output::Rf) && !plan.Asks(Output::Pcap))
        BadInput("--irq " + o.irq + ": it times --rf and --pcap, and neither is asked for");
    o.outputs.packets = ParsePackets(o.range.packets);
    o.outputs.follow = o.follow.value_or(StandardOutputIsTerminal());
    o.outputs.conversation.source = InputName(o.capture);
    o.outputs.conversation.inputs.seed = o.model.Seed();
    // With the IRQ line the capture is read whole first, for the line's
    // edges, and decoded the plain way.
    const bool streamed = !o.framing.unstreamed && o.irq.empty();
    if (o.framing.unstreamed) o.framing.workers = 1;
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.outputs.trigger, streamed});
    if (!o.irq.empty()) o.outputs.conversation.inputs.irqEdges = IrqEdges(session.GetCapture(), o.irq);
    const StopToken::Watch watch(stop);
    plan.Run(session, o.outputs, stop, streamed);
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
    AddPlanOptions(*cmd, o->paths);
    o->model.Add(*cmd);
    cmd->add_option(
           "--irq", o->irq,
           "The capture's channel (name or index) that carries the chip's IRQ line: --rf and --pcap then "
           "measure delays from its rising edges (the capture is read whole first)")
        ->type_name("CHANNEL");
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
