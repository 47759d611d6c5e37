// vornak view: one HTML file that shows a decoded capture over its
// waveform, with the RF conversation the chip carried, for users who have
// no logic-analyzer application at hand.
#include <iostream>
#include <map>
#include <memory>
#include <optional>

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
#include "host/session/DecodeOutputs.h"
#include "host/session/DecodeSession.h"
#include "host/session/view/ReportWriter.h"

namespace vornak {

namespace {

struct ViewOptions {
    std::string capture;
    std::string output;
    ReadOptions read;
    FramingOptions framing;
    SettingsOptions settings;
    PluginOption plugin;
    DisplayBase base = Hexadecimal;
    std::optional<U64> trigger;
    RangeOptions range;
};

std::string SizeText(std::size_t bytes) {
    if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
    if (bytes < 10 * 1024 * 1024) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

std::string Count(U64 n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

void View(const ViewOptions& o, const StopToken& stop) {
    RefuseClashes({{&o.output, "--output"}}, InputFiles(o.capture, o.settings));
    // Opened first, so that an output that cannot be written fails before
    // the decoding; nothing replaces the target until Commit.
    OutputFile out(o.output);
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.trigger});
    const StopToken::Watch watch(stop);
    session.Run(StandardErrorIsTerminal(), stop);

    view::ReportOptions report;
    report.base = o.base;
    report.interrupted = [&stop] { return stop.Requested(); };
    const view::ReportData data = view::GatherReport(session.Host(), report);
    const std::string html = view::RenderReport(data);
    if (stop.Requested()) Interrupted();
    out.Write(html);
    out.Commit();
    // Standard output may be the report itself.
    std::ostream& note = IsStandardOutput(o.output) ? std::cerr : std::cout;
    note << "wrote " << o.output << " (" << SizeText(html.size())
         << "): " << Count(data.summary.frames, "frame") << ", "
         << Count(data.summary.errorFrames, "error frame") << ", "
         << Count(data.transcript.heads.size(), "transcript line") << ", "
         << Count(data.summary.rfFrames, "RF frame") << "\n";
}

} // namespace

void AddViewCommand(CLI::App& app, const StopToken& stop) {
    static const std::map<std::string, DisplayBase> kBases = {
        {"hex", Hexadecimal}, {"dec", Decimal}, {"bin", Binary}, {"ascii", ASCII}};
    auto* cmd = app.add_subcommand(
        "view",
        "Write a self-contained HTML report: the waveform with bubbles, markers and RF frames, and the "
        "transcript");
    auto o = std::make_shared<ViewOptions>();
    cmd->add_option("capture", o->capture, "The capture file ('-' reads standard input)")->required();
    cmd->add_option("-o,--output", o->output, "The HTML file to write ('-': standard output)")
        ->type_name("FILE")
        ->required();
    AddReadOptions(*cmd, o->read);
    AddFramingOptions(*cmd, o->framing);
    o->settings.Add(*cmd);
    o->plugin.Add(*cmd);
    AddBaseOption(*cmd, o->base, "Number base of the bubbles: hex, dec, bin or ascii");
    AddTriggerOption(*cmd, o->trigger);
    o->range.Add(*cmd, false);
    cmd->footer("The page loads nothing from the network: open it from disk in any browser.");
    cmd->callback([o, &stop]() {
        WhileDoing("making the report of " + InputName(o->capture), [&] { View(*o, stop); });
    });
}

} // namespace vornak
