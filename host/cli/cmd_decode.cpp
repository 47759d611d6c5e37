// vornak decode: run the analyzer over a capture and write the plug-in's
// export (the transcript), its frames, markers, bubbles and tabular texts.
#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "host/cli/CaptureOptions.h"
#include "host/cli/ChannelMap.h"
#include "host/cli/Commands.h"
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
#include "host/session/FrameLines.h"
#include "host/session/PluginContract.h"
#include "host/session/pcap/RfPcap.h"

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
    std::string pcap;
    std::string irq;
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
                   {&o.pcap, "--pcap output"}},
                  InputFiles(o.capture, o.settings));
}

struct FrameCounts {
    U64 frames = 0, errors = 0;
};

// Counted as the worker goes, so that the frames need not be kept.
FrameCounts CountFrames(AnalyzerResults& results, const std::optional<PacketRange>& packets) {
    FrameCounts counts;
    U64 count = results.GetNumFrames();
    for (U64 i = 0; i < count || (count = results.GetNumFrames()) > i; ++i) {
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
    if (options.pcap == "-" && StandardOutputIsTerminal())
        BadInput("--pcap -: standard output is a terminal; name a file, or pipe it (--pcap - | wireshark -k "
                 "-i -)");
    DecodeOptions o = options;
    o.outputs.packets = ParsePackets(o.range.packets);
    o.outputs.follow = o.follow.value_or(StandardOutputIsTerminal());
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    // With the IRQ line the RF outputs read the capture whole, once the worker has ended.
    if (!o.irq.empty() && o.rf.empty() && o.pcap.empty())
        BadInput("--irq " + o.irq + ": it times --rf and --pcap, and neither is asked for");
    const bool irqLine = !o.irq.empty();
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.outputs.trigger, !irqLine});
    ConversationInputs inputs;
    if (irqLine) {
        const Channel irq = MapIrqChannel(session.GetCapture(), o.irq);
        if (irq != UNDEFINED_CHANNEL)
            inputs.irqEdges = RisingEdges(session.GetCapture().lines[irq.mChannelIndex]);
    }
    const StopToken::Watch watch(stop);
    // The markers of some packets are found through the frames, read after the run.
    if (!irqLine) session.ReadOnce(!o.markers.empty(), !(!o.markers.empty() && o.outputs.packets));
    if (o.summary) {
        session.Setup();
        OutputRun run(session.Host(), true);
        FrameCounts counts;
        AnalyzerResults& results = session.Results();
        run.Add([&results, &counts, &o] {
            counts = CountFrames(results, o.outputs.packets);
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
    OutputRun run(session.Host(), true);
    AnalyzerResults& results = session.Results();
    if (!o.frames.empty()) {
        OutputFile& frames = run.Output(o.frames, false);
        run.Add([&results, &frames, &o, &stop] {
            WriteFrameLines(results, frames, o.outputs.packets);
            return !stop.Requested();
        });
    }
    const auto addConversation = [&] {
        if (!o.transactions.empty() || !o.rf.empty()) {
            OutputFile* transactions = o.transactions.empty() ? nullptr : &run.Output(o.transactions, false);
            OutputFile* rf = o.rf.empty() ? nullptr : &run.Output(o.rf, false);
            run.Add([&session, transactions, rf, &o, &stop, &inputs] {
                WriteConversation(session.Host(), transactions, rf, o.outputs.packets, stop, inputs);
                return true;
            });
        }
        if (!o.pcap.empty()) {
            OutputFile& pcap = run.Output(o.pcap, false);
            run.Add([&session, &pcap, &o, &stop, &inputs] {
                WriteRfPcap(session.Host(), pcap, InputName(o.capture), o.outputs.packets, stop, inputs);
                return true;
            });
        }
    };
    if (!irqLine) addConversation();
    const bool lineOutputs = !o.frames.empty() || !o.markers.empty() || !o.transactions.empty() ||
                             !o.rf.empty() || !o.pcap.empty();
    AddOutputs(run, session.Host(), o.outputs, o.capture, lineOutputs, stop);
    session.Start();
    run.Go();
    session.Wait(StandardErrorIsTerminal(), stop);
    if (irqLine) addConversation();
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
    cmd->add_option(
           "--pcap", o->pcap,
           "Write the RF frames as pcapng for Wireshark to FILE ('-': standard output, not a terminal): "
           "ISO14443A/B as LINKTYPE_ISO_14443, FeliCa for its dissector, ISO15693 for the Lua dissector "
           "installed with vornak")
        ->type_name("FILE");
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
