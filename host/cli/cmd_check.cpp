// vornak check: why the reader does not see the tag. The firmware
// diagnostics of a capture, most severe first, each with its evidence and
// what to do, then a one-line verdict; JSON Lines with --json, and a status
// of its own with --fail-on for a firmware's CI.
#include <memory>
#include <optional>
#include <string>

#include "diagnostics/Finding.h"
#include "host/cli/CaptureOptions.h"
#include "host/cli/ChannelMap.h"
#include "host/cli/Commands.h"
#include "host/cli/ExitStatus.h"
#include "host/cli/ModelOptions.h"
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
#include "host/session/Findings.h"

namespace vornak {

namespace {

// Sets up the check subcommand and runs it. The parser fills one shared CheckOptions, and the
// command's callback hands it to RunCheck, which asks a DecodePlan for a single findings output
// and runs that plan over a prepared DecodeSession. The findings also come back through a callback
// that records whether the --fail-on severity was reached, and that flag becomes an exit status
// after the run is over. Naming an IRQ channel turns streaming off, because the channel's edges
// have to be in the run's options before the plan starts.
struct CheckOptions {
    std::string capture;
    ReadOptions read;
    FramingOptions framing;
    SettingsOptions settings;
    PluginOption plugin;
    ModelOptions model;
    std::string output = "-";
    std::optional<U64> trigger;
    RangeOptions range;
    bool json = false;
    std::string failOn;
    std::string irq; // the chip's IRQ line, for the answers' delays
};

void RunCheck(const CheckOptions& o, const StopToken& stop) {
    // Read as it is framed, as decode reads it; with the IRQ line the
    // capture is read whole first, for the line's edges.
    DecodePlan plan;
    plan.Ask(o.json ? Output::Findings : Output::FindingsText, o.output);
    // Done before the session exists, so a refusal here comes before the capture is opened.
    plan.RefuseClashes(InputFiles(o.capture, o.settings));
    // Empty text means no threshold. Other text has passed the option's IsMember check, so the
    // lookup is given blocker, major or minor.
    const std::optional<diag::Severity> failOn =
        o.failOn.empty() ? std::nullopt : diag::SeverityNamed(o.failOn);
    OutputOptions options;
    options.trigger = o.trigger;
    options.conversation.inputs.seed = o.model.Seed();
    bool failed = false;
    // Captures locals by reference, which holds because plan.Run is called while they are still in
    // scope. The test on failOn comes first, so an unset threshold is not dereferenced and failed
    // stays false whatever is found.
    options.diagnosed = [&](const diag::Diagnosis& diagnosis) {
        failed = failOn && diag::AnyAtOrAbove(diagnosis.findings, *failOn);
    };
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    const bool streamed = o.irq.empty();
    // Has to come before GetCapture below, which hands IrqEdges the capture that this call puts
    // into the session.
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.trigger, streamed});
    if (!streamed) options.conversation.inputs.irqEdges = IrqEdges(session.GetCapture(), o.irq);
    // Needs its name: an unnamed Watch would be destroyed at the end of this statement, while this
    // one lasts through plan.Run.
    const StopToken::Watch watch(stop);
    plan.Run(session, options, stop, streamed);
    // Thrown after Run has returned rather than from the callback, so reaching the threshold does
    // not cut the output short.
    if (failed) throw CommandExit{kExitFindings};
}

} // namespace

// Returns before the command line is parsed, while the parser keeps references to the option
// fields. The callback's copy of the shared pointer keeps those fields alive; stop is held by
// reference, so the caller's token must outlive the parse.
void AddCheckCommand(CLI::App& app, const StopToken& stop) {
    auto* cmd = app.add_subcommand(
        "check",
        "Diagnose the TRF7970A firmware behind a capture: what keeps the reader from seeing the tag");
    auto o = std::make_shared<CheckOptions>();
    cmd->add_option("capture", o->capture, "The capture file ('-' reads standard input)")->required();
    AddReadOptions(*cmd, o->read);
    AddFramingOptions(*cmd, o->framing);
    o->settings.Add(*cmd);
    o->plugin.Add(*cmd);
    o->model.Add(*cmd);
    cmd->add_option("-o,--output", o->output, "Write the findings to FILE instead of standard output")
        ->type_name("FILE");
    cmd->add_flag(
        "--json", o->json,
        "One JSON object per finding (rule, severity, certainty, message, time, transactions, frames, "
        "advice, source), most severe first");
    // IsMember compares exactly, so "Major" is refused during parsing.
    cmd->add_option(
           "--fail-on", o->failOn,
           "Exit with status 4 when a finding of this severity or worse is found (hints never count): "
           "blocker, major or minor")
        ->type_name("SEVERITY")
        ->check(CLI::IsMember({"blocker", "major", "minor"}));
    cmd->add_option("--irq", o->irq,
                    "The capture's channel (name or index) that carries the chip's IRQ line: the chip model "
                    "then times the answers from its edges, as rf --irq does")
        ->type_name("CHANNEL");
    AddTriggerOption(*cmd, o->trigger);
    o->range.Add(*cmd, false);
    cmd->footer(
        "Each finding: [severity, certainty] rule, where it shows first, what is wrong; then its evidence\n"
        "(transactions and RF frames, numbered as --transactions and --rf number them), what to do, and the\n"
        "source it rests on. Severity: blocker (the reader cannot work), major (fails in some conditions or\n"
        "corrupts data), minor (costs range or robustness). Certainty: certain (the traffic proves it),\n"
        "likely (a mistake in nearly every real driver), hint (legitimate drivers do it too). The checks of\n"
        "the bus come from the capture's lines: the SPI mode they show, MOSI and MISO or clock and enable\n"
        "swapped, the sample rate against the clock, no enable line; where those make the decoding\n"
        "unreliable, the findings on the traffic are left out until they are fixed. The last line is the\n"
        "verdict. --iso-control tells the chip model what a capture that starts after the set-up\n"
        "cannot show.");
    cmd->callback(
        [o, &stop]() { WhileDoing("checking " + InputName(o->capture), [&] { RunCheck(*o, stop); }); });
}

} // namespace vornak
