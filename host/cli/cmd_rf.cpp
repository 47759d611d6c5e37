// vornak rf: the RF conversation of a capture as readable text: what the
// reader sent over the air and what came back, one line per frame with its
// decoded fields under it.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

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

namespace vornak {

namespace {

struct RfOptions {
    std::string capture;
    ReadOptions read;
    FramingOptions framing;
    SettingsOptions settings;
    PluginOption plugin;
    ModelOptions model;
    std::string output = "-";
    std::optional<U64> trigger;
    RangeOptions range;
};

// Bytes get a column of at least this width, so summaries of short frames line up.
constexpr std::size_t kBytesColumn = 24;
constexpr const char* kFieldIndent = "        ";

// The chip's settings at a transmit that changed them, under its frame's line.
std::string StateText(const diag::TransmitState* state) {
    return state ? std::string(kFieldIndent) + "at transmit: " + diag::Describe(*state) + "\n"
                 : std::string();
}

std::string FrameText(const trf::RfFrame& frame, const TimeBase& time, const diag::TransmitState* state) {
    char head[64];
    std::snprintf(head, sizeof head, "%14.9f s  %s  %-9s  ", time.Seconds(frame.startSample),
                  Arrow(frame.direction), rf::ProtocolName(frame.protocol));
    std::string text = head;
    std::string bytes = frame.bytes.empty() ? std::string("(none)") : rf::HexBytes(frame.bytes);
    if (frame.lastBits != 8 && !frame.bytes.empty())
        bytes += " (" + std::to_string(frame.lastBits) + " bits)";
    if (bytes.size() < kBytesColumn) bytes.resize(kBytesColumn, ' ');
    text += bytes;
    text += "  ";
    text += frame.summary;
    if (!frame.errors.empty()) {
        text += "  [error: ";
        for (std::size_t i = 0; i < frame.errors.size(); ++i)
            text += (i == 0 ? "" : ", ") + std::string(trf::RfErrorName(frame.errors[i]));
        text += "]";
    }
    if (frame.protocolAssumed) text += "  (protocol assumed)";
    text += "\n" + StateText(state);
    for (const rf::Field& field : frame.fields)
        text += kFieldIndent + field.name + ": " + field.value + "\n";
    if (!frame.bytes.empty())
        text += std::string(kFieldIndent) + "crc: " + rf::CrcStatusName(frame.crc) + "\n";
    return text;
}

void RunRf(const RfOptions& o, const StopToken& stop) {
    RefuseClashes({{&o.output, "--output"}}, InputFiles(o.capture, o.settings));
    const std::optional<PacketRange> packets = ParsePackets(o.range.packets);
    const ModelSeed seed = o.model.Seed();
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.trigger});
    const StopToken::Watch watch(stop);
    session.Run(StandardErrorIsTerminal(), stop);
    const TimeBase time = TimeBaseOf(session.Host());
    OutputFile out(o.output);
    std::string block;
    U64 count = 0;
    PacketFilter filter(packets);
    diag::Checker checker(CheckerOptionsFor(session.Host(), seed));
    WalkConversation(
        session.Results(), [&filter](const trf::Transaction& t) { filter.Keep(t); },
        [&](const trf::RfFrame& frame) {
            if (!filter.Keep(frame)) return;
            block += FrameText(frame, time, checker.ChangedState(frame));
            ++count;
            if (block.size() >= (1u << 16)) {
                out.Write(block);
                block.clear();
            }
        },
        stop, seed, &checker);
    if (count == 0) block += "no RF frames: the capture shows no transmit command, interrupt or FIFO read\n";
    block += "verdict: " + diag::ConversationVerdict(DiagnoseBus(session.Host(), checker)) + "\n";
    out.Write(block);
    out.Commit();
}

} // namespace

void AddRfCommand(CLI::App& app, const StopToken& stop) {
    auto* cmd = app.add_subcommand(
        "rf", "Print the RF conversation: each frame the TRF7970A sent or received, decoded per protocol");
    auto o = std::make_shared<RfOptions>();
    cmd->add_option("capture", o->capture, "The capture file ('-' reads standard input)")->required();
    AddReadOptions(*cmd, o->read);
    AddFramingOptions(*cmd, o->framing);
    o->settings.Add(*cmd);
    o->plugin.Add(*cmd);
    o->model.Add(*cmd);
    cmd->add_option("-o,--output", o->output, "Write the conversation to FILE instead of standard output")
        ->type_name("FILE");
    AddTriggerOption(*cmd, o->trigger);
    o->range.Add(*cmd, true);
    cmd->footer(
        "Each line: time from the trigger, direction (\u2192 sent by the reader, \u2190 received from\n"
        "the tag), protocol (from the ISO Control register; \"unknown\" until the capture shows it),\n"
        "bytes over the air (the last byte's bit count when it is not whole), a summary and any\n"
        "errors the chip reported. The decoded fields follow, indented, with the CRC: \"chip\" where\n"
        "the chip adds or checks it, \"ok\" or \"bad\" where vornak checks the bytes, \"none\" where the\n"
        "frame carries none. Under a transmit whose settings differ from the one before, \"at transmit:\"\n"
        "gives them: the RF field, ISO Control (protocol, rate, RX CRC), the modulator and the RX wait\n"
        "times. A protocol taken from --iso-control or --protocol, not seen in the capture, is marked\n"
        "\"(protocol assumed)\". The last line is the verdict: requests, answers and what `vornak check`\n"
        "finds worst. `vornak decode CAPTURE --rf FILE` writes the frames as JSON Lines.");
    cmd->callback(
        [o, &stop]() { WhileDoing("decoding " + InputName(o->capture), [&] { RunRf(*o, stop); }); });
}

} // namespace vornak
