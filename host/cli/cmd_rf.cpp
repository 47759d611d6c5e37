// vornak rf: the RF conversation of a capture as readable text: what the
// reader sent over the air and what came back, one line per frame with its
// decoded fields under it.
#include <memory>
#include <string>

#include "host/cli/CaptureOptions.h"
#include "host/cli/Commands.h"
#include "host/cli/OutputOptions.h"
#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/io/InputFile.h"
#include "host/io/OutOfMemory.h"
#include "host/io/OutputFile.h"
#include "host/session/DecodePlan.h"
#include "host/session/DecodeSession.h"

namespace vornak {

namespace {

struct RfOptions {
    std::string capture;
    ReadOptions read;
    FramingOptions framing;
    SettingsOptions settings;
    PluginOption plugin;
    std::string output = "-";
    std::optional<U64> trigger;
    RangeOptions range;
};

void RunRf(const RfOptions& o, const StopToken& stop) {
    // The conversation follows the worker as decode's outputs do: the
    // capture is read while it is framed, and nothing behind is kept.
    DecodePlan plan;
    plan.Ask(Output::RfText, o.output);
    plan.RefuseClashes(InputFiles(o.capture, o.settings));
    OutputOptions options;
    options.trigger = o.trigger;
    options.packets = ParsePackets(o.range.packets);
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.trigger, true});
    const StopToken::Watch watch(stop);
    plan.Run(session, options, stop);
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
        "frame carries none. `vornak decode CAPTURE --rf FILE` writes the same as JSON Lines.");
    cmd->callback(
        [o, &stop]() { WhileDoing("decoding " + InputName(o->capture), [&] { RunRf(*o, stop); }); });
}

} // namespace vornak
