// vornak rf: the RF conversation of a capture as a trace table: what the
// chip sent over the air and what it received, one row per frame with its
// times, bytes and annotation, the decoded fields under it, and a summary.
#include <cstdlib>
#include <memory>
#include <string>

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
#include "host/io/OutputFile.h"
#include "host/io/Text.h"
#include "host/session/Conversation.h"
#include "host/session/DecodePlan.h"
#include "host/session/DecodeSession.h"
#include "host/session/RfTrace.h"

namespace vornak {

namespace {

// Sets up the rf subcommand and runs it. The parser stores units, direction, protocols and colour
// as plain text in a shared RfOptions, and TraceOptionsOf later turns them into typed
// TraceOptions, refusing the first value it does not know. RunRf puts that result into the output
// options, prepares a DecodeSession and runs a DecodePlan holding the one trace output. The texts
// are converted before the session is created, so a mistyped option is reported without the
// capture being read. An IRQ channel makes the run unstreamed, and its edges are added between
// preparing the session and running the plan.
struct RfOptions {
    std::string capture;
    ReadOptions read;
    FramingOptions framing;
    SettingsOptions settings;
    PluginOption plugin;
    std::string output = "-";
    std::optional<U64> trigger;
    RangeOptions range;
    std::string units = "s";
    std::vector<std::string> protocols;
    std::string direction;
    bool errors = false;
    bool brief = false;
    std::string colour = "auto";
    std::string irq;
    ModelOptions model;
};

// Relies on BadInput not returning: the optionals are dereferenced right after the checks that
// call it. The filters add up, so --dir rx with --errors sets both the direction and errorsOnly.
TraceOptions TraceOptionsOf(const RfOptions& o) {
    TraceOptions trace;
    const std::optional<TraceUnits> units = ParseUnits(o.units);
    if (!units) BadInput("--units " + o.units + ": use s, us, fc or etu");
    trace.units = *units;
    // With no --protocol the loop does not run and the list stays as TraceOptions makes it. One
    // unknown name refuses the whole command, even when the names before it were found.
    for (const std::string& name : o.protocols) {
        const std::optional<rf::Protocol> protocol = rf::ProtocolNamed(name);
        if (!protocol) {
            std::string known;
            // Builds the list for the message from the same table of protocols the program uses,
            // so a new protocol shows up here by itself. The separator is left out while the text
            // is empty: two names A and B give "A, B".
            for (rf::Protocol p : rf::AllProtocols())
                known += (known.empty() ? "" : ", ") + std::string(rf::ProtocolName(p));
            BadInput("--protocol " + name + ": no such protocol; the protocols are " + known);
        }
        trace.protocols.push_back(*protocol);
    }
    // Without --dir the direction is left as TraceOptions sets it.
    if (!o.direction.empty()) {
        if (o.direction != "tx" && o.direction != "rx") BadInput("--dir " + o.direction + ": use tx or rx");
        // Anything but "tx" would count as received here, so the check above must stay in front of
        // it.
        trace.direction = o.direction == "tx" ? rf::Direction::Tx : rf::Direction::Rx;
    }
    trace.errorsOnly = o.errors;
    trace.fields = !o.brief;
    if (o.colour != "auto" && o.colour != "always" && o.colour != "never")
        BadInput("--color " + o.colour + ": use auto, always or never");
    // Matters for "auto" alone. NO_COLOR counts by being present, so even an empty value turns
    // colour off, and so does -o with a file name.
    const bool terminal = o.output == "-" && StandardOutputIsTerminal() && std::getenv("NO_COLOR") == nullptr;
    // "always" wins over the terminal test: --color always with -o trace.txt still gives true,
    // whereas "auto" with the same file gives false. "never" matches neither side.
    trace.colour = o.colour == "always" || (o.colour == "auto" && terminal);
    return trace;
}

void RunRf(const RfOptions& o, const StopToken& stop) {
    // The conversation follows the worker as decode's outputs do: the
    // capture is read while it is framed, and nothing behind is kept. With
    // the IRQ line it is read whole first, for the line's edges.
    DecodePlan plan;
    plan.Ask(Output::RfTrace, o.output);
    // Needs the output asked for above, and runs before the capture is opened.
    plan.RefuseClashes(InputFiles(o.capture, o.settings));
    OutputOptions options;
    options.trigger = o.trigger;
    options.packets = ParsePackets(o.range.packets);
    // May throw for a bad --units, --protocol, --dir or --color, so it stands ahead of the
    // session's set-up.
    options.conversation.trace = TraceOptionsOf(o);
    options.conversation.inputs.seed = o.model.Seed();
    // Both the session's preparation and plan.Run are given this one value, so they agree on how
    // the capture is read. With --irq 4 it is false and the edges of channel 4 are fetched below.
    const bool streamed = o.irq.empty();
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.trigger, streamed});
    // Sits between the two calls for a reason: the session has no capture to look in before
    // PrepareSession, and the plan takes the edges from options when it runs.
    if (!streamed) options.conversation.inputs.irqEdges = IrqEdges(session.GetCapture(), o.irq);
    // A named local, so that it lasts until plan.Run returns.
    const StopToken::Watch watch(stop);
    plan.Run(session, options, stop, streamed);
}

} // namespace

// The options live in a shared pointer because parsing happens after this function has returned,
// and the callback holds a copy of it. The stop token is captured by reference and must outlive
// the parse.
void AddRfCommand(CLI::App& app, const StopToken& stop) {
    auto* cmd = app.add_subcommand(
        "rf", "Print the RF conversation: each frame the TRF7970A sent or received, decoded per protocol");
    auto o = std::make_shared<RfOptions>();
    cmd->add_option("capture", o->capture, "The capture file ('-' reads standard input)")->required();
    AddReadOptions(*cmd, o->read);
    AddFramingOptions(*cmd, o->framing);
    o->settings.Add(*cmd);
    o->plugin.Add(*cmd);
    cmd->add_option("-o,--output", o->output, "Write the conversation to FILE instead of standard output")
        ->type_name("FILE");
    AddTriggerOption(*cmd, o->trigger);
    o->range.Add(*cmd, true);
    // No check is attached here, so a wrong unit passes the parser and is refused by
    // TraceOptionsOf once the command runs. The default comes from the field's initial value, "s",
    // and the help text repeats it by hand: change both together.
    cmd->add_option("--units", o->units,
                    "Units of the time columns: s (seconds), us, fc (carrier periods of 13.56 MHz) or etu "
                    "(128 carrier periods). Default: s")
        ->type_name("UNIT");
    // The delimiter splits one argument into several entries: --protocol ISO15693,FeliCa fills the
    // vector with two names, the same as giving the option twice.
    cmd->add_option("--protocol", o->protocols,
                    "Show only frames of these protocols (ISO15693, ISO14443A, ISO14443B, FeliCa, unknown; "
                    "any case, repeated or comma separated)")
        ->type_name("NAME")
        ->delimiter(',');
    cmd->add_option("--dir", o->direction, "Show only frames the chip sent (tx) or received (rx)")
        ->type_name("tx|rx");
    cmd->add_flag("--errors", o->errors, "Show only frames with errors");
    // Stored the other way round in the trace options: --brief sets fields to false.
    cmd->add_flag("--brief", o->brief, "One row per frame, without the decoded fields under it");
    cmd->add_option("--color", o->colour,
                    "Colours: auto (on a terminal, unless NO_COLOR is set), always or never")
        ->type_name("WHEN");
    cmd->add_option("--irq", o->irq,
                    "The capture's channel (name or index) that carries the chip's IRQ line: delays and the "
                    "firmware's latency are then measured from its rising edges, and late answers flagged")
        ->type_name("CHANNEL");
    o->model.Add(*cmd);
    cmd->footer(
        "Each row: start and end (the SPI traffic that carried the frame, from the trigger), the\n"
        "delay of an answer (from its request's End of TX interrupt to its RX interrupt; with '\u2264'\n"
        "it is taken from the IRQ status reads and is an upper bound, with --irq it is measured),\n"
        "the direction from the chip's side (\u2192 sent, \u2190 received, * an event in NFC mode), the\n"
        "protocol (from ISO Control; \"unknown\" until the capture shows it), the bytes over the air\n"
        "(CRC bytes in brackets, '!' after a wrong one; the last byte's bit count when not whole),\n"
        "the summary and any errors. The decoded fields follow, indented, with the CRC: \"chip\"\n"
        "where the chip adds or checks it, \"ok\" or \"bad\" where vornak checks the bytes, \"none\"\n"
        "where the frame carries none. A line \"tag:\" names each tag as its frames identify it; a\n"
        "summary closes the trace. Under a transmit whose settings differ from the one before,\n"
        "\"at transmit:\" gives them: the RF field, ISO Control (protocol, rate, RX CRC), the modulator\n"
        "and the RX wait times. Frames whose protocol rests on --iso-control, not on the capture, are\n"
        "marked \"(protocol assumed)\". The last line is the verdict: requests, answers and the worst\n"
        "finding of `vornak check` on the traffic. `vornak decode CAPTURE --rf FILE` writes the frames\n"
        "as JSON Lines, `--pcap FILE` as pcapng for Wireshark.");
    cmd->callback(
        [o, &stop]() { WhileDoing("decoding " + InputName(o->capture), [&] { RunRf(*o, stop); }); });
}

} // namespace vornak
