// vornak decode: run the analyzer over a capture and write the plug-in's
// export (the transcript), its frames, markers, bubbles and tabular texts.
#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "host/cli/CaptureOptions.h"
#include "host/cli/Commands.h"
#include "host/cli/OutputOptions.h"
#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/io/OutputFile.h"
#include "host/session/Conversation.h"
#include "host/session/DecodeOutputs.h"
#include "host/session/DecodeSession.h"
#include "host/session/FrameLines.h"
#include "host/session/PluginContract.h"

namespace vornak {

namespace {

struct DecodeOptions {
    std::string capture;
    ReadOptions read;
    SettingsOptions settings;
    PluginOption plugin;
    std::string frames;
    std::string markers;
    std::string transactions;
    std::string rf;
    RangeOptions range;
    OutputOptions outputs;
    bool summary = false;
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
                   {&o.rf, "--rf output"}},
                  o.capture);
}

void PrintSummary(AnalyzerResults& results, const std::optional<PacketRange>& packets) {
    const U64 count = results.GetNumFrames();
    U64 frames = 0, errors = 0;
    for (U64 i = 0; i < count; ++i) {
        const U64 packet = results.GetPacketContainingFrameSequential(i);
        if (packets && (packet == ~U64{0} || !packets->Holds(packet))) continue;
        ++frames;
        if (results.GetFrame(i).HasFlag(contract::kFrameError)) ++errors;
    }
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
    DecodeSession session(o.plugin.Resolve());
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.outputs.trigger});
    const StopToken::Watch watch(stop);
    session.Run(StandardErrorIsTerminal(), stop);
    AnalyzerResults& results = session.Results();
    if (o.summary) {
        PrintSummary(results, o.outputs.packets);
        return;
    }
    const bool lineOutputs =
        !o.frames.empty() || !o.markers.empty() || !o.transactions.empty() || !o.rf.empty();
    if (!lineOutputs) {
        WriteOutputs(session.Host(), o.outputs, o.capture, false, stop);
        return;
    }
    // Both outputs are written in full before either replaces its target.
    std::optional<OutputFile> frames;
    std::optional<OutputFile> markers;
    if (!o.frames.empty()) {
        frames.emplace(o.frames);
        WriteFrameLines(results, *frames, o.outputs.packets);
    }
    if (!o.markers.empty()) {
        markers.emplace(o.markers);
        WriteMarkerLines(
            results, [&session](const Channel& channel) { return session.LineName(channel); }, *markers,
            o.outputs.packets);
    }
    // Ctrl-C while writing leaves no file behind: nothing is committed.
    if (stop.Requested()) Interrupted();
    if (frames) frames->Commit();
    if (markers) markers->Commit();
    WriteConversation(session.Host(), o.transactions, o.rf, o.outputs.packets, stop);
    WriteOutputs(session.Host(), o.outputs, o.capture, true, stop);
}

} // namespace

void AddDecodeCommand(CLI::App& app, const StopToken& stop) {
    auto* cmd = app.add_subcommand(
        "decode",
        "Decode a capture and print its TRF7970A transcript (or write frames, markers, bubbles, CSV)");
    auto o = std::make_shared<DecodeOptions>();
    cmd->add_option("capture", o->capture, "The capture file ('-' reads standard input)")->required();
    AddReadOptions(*cmd, o->read);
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
    AddOutputOptions(*cmd, o->outputs);
    o->range.Add(*cmd, true);
    cmd->add_flag("--summary", o->summary, "Print only the numbers of frames, packets and error frames");
    cmd->footer("Without an output option, writes the plug-in's export to standard output: the decoded\n"
                "transcript when MOSI and MISO are both assigned, else the CSV.");
    cmd->callback([o, &stop]() { Decode(*o, stop); });
}

} // namespace vornak
