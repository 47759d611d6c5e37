// vornak view: one HTML file that shows a decoded capture over its
// waveform, with the RF conversation the chip carried, for users who have
// no logic-analyzer application at hand.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include <host/Access.h>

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
#include "host/session/DecodeOutputs.h"
#include "host/session/DecodeSession.h"
#include "host/session/Findings.h"
#include "host/session/OutputRun.h"
#include "host/session/view/PageJson.h"
#include "host/session/view/ReportWriter.h"
#include "host/session/view/ServedReport.h"
#include "host/session/view/SpooledEdges.h"
#include "host/session/view/ViewServer.h"

namespace vornak {

namespace {

struct ViewOptions {
    std::string capture;
    std::string output;
    ReadOptions read;
    FramingOptions framing;
    SettingsOptions settings;
    PluginOption plugin;
    ModelOptions model;
    DisplayBase base = Hexadecimal;
    std::optional<U64> trigger;
    RangeOptions range;
    bool serve = false;
    int port = 0;
};

// Each unit is kept until the value reaches ten of the next, so rounding down never loses more
// than about a tenth: 10239 stays "10239 bytes", 10240 becomes "10 KiB", and 10485760 becomes "10
// MiB".
std::string SizeText(std::size_t bytes) {
    if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
    if (bytes < 10 * 1024 * 1024) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

// Only adds an s, so the noun must have a regular plural; zero gives "0 frames".
std::string Count(U64 n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// Decodes once, then answers the page until Ctrl-C, which is how a served
// view ends: status 0.
void Serve(const ViewOptions& o, const StopToken& stop) {
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    // Read as it is framed, the lanes' transitions spooled to TMPDIR as they
    // come and freed behind the worker: memory does not grow with the
    // capture's length (the plain way reads it whole first).
    const bool streamed = !o.framing.unstreamed;
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.trigger, streamed});
    view::LaneSpool edges(session.CaptureBeingRead(), view::LaneLines(session.Host()));
    // Read as it is framed, the lines are gone by the end: the start the
    // checks of the bus read is recorded as they come.
    std::optional<BusRecording> busLines;
    if (streamed) busLines.emplace(session.Host(), session.CaptureBeingRead());
    if (streamed) session.ReadOnce(true, false);
    const StopToken::Watch watch(stop);
    view::ReportOptions options;
    options.base = o.base;
    options.seed = o.model.Seed();
    if (busLines) options.busLines = &busLines->Lines();
    options.interrupted = [&stop] { return stop.Requested(); };
    // The RF conversation is one walk over the frames in order: it follows
    // the worker, and the waveform is served without waiting for its end
    // (the plain way gathers it after).
    auto conversation = std::make_unique<view::RunConversation>();
    session.Setup();
    // The markers as the worker makes them, spooled like the edges.
    view::MarkerSpool markers;
    sdkhost::Access::Store(session.Results())
        .SendMarkersTo([&markers](U64 sample, AnalyzerResults::MarkerType type, const Channel& channel) {
            markers.Add(sample, type, channel);
        });
    OutputRun followers(session.Host(), streamed);
    followers.Add("the view's RF frames",
                  [&](U64& walked) {
                      conversation->transactions =
                          view::GatherConversation(session.Host(), options, conversation->data, &walked);
                      return true;
                  },
                  {});
    session.Start();
    followers.Go();
    session.Wait(StandardErrorIsTerminal(), stop);
    edges.Finish();
    markers.Finish();
    view::GatheredRun gathered;
    // Called on the report's own thread, which it outlives.
    gathered.conversation = [&] {
        followers.Finish();
        return std::move(conversation);
    };
    gathered.edges = &edges;
    gathered.markers = &markers;
    view::ServedReport report(session.Host(), options, std::move(gathered));
    view::ViewServer server(report, o.port);
    errno = 0;
    std::cout << "vornak view: serving " << o.capture << " at " << server.Url() << "\n"
              << "vornak view: open it in a browser on this machine; Ctrl-C stops the server" << std::endl;
    // A server whose address no one can read serves no one: it ends, and
    // says so even where standard output is a pipe nobody reads.
    if (!std::cout)
        throw CommandError(Failure::WriteFailure, std::string("cannot print the served view's address: ") +
                                                      std::strerror(errno != 0 ? errno : EIO));
    server.Run(stop);
    std::cerr << "vornak view: stopped\n";
}

void View(const ViewOptions& o, const StopToken& stop) {
    if (o.serve) return Serve(o, stop);
    if (o.output.empty()) throw CLI::RequiredError("--output (or --serve)");
    RefuseClashes({{&o.output, "--output"}}, InputFiles(o.capture, o.settings));
    // Opened first, so that an output that cannot be written fails before
    // the decoding; nothing replaces the target until Commit.
    OutputFile out(o.output);
    DecodeSession session(o.plugin.Resolve());
    session.FrameWith(o.framing);
    PrepareSession(session, {o.capture, o.read, o.range, o.settings, o.trigger});
    // Plainly too large for one page: refused as soon as the count that
    // shows it is known, the lanes' before the decoding, the frames' before
    // gathering takes the memory it would.
    view::CheckPageData(view::LeastLaneBytes(session.Host()));
    const StopToken::Watch watch(stop);
    session.Run(StandardErrorIsTerminal(), stop);
    view::CheckPageData(view::LeastPageDataBytes(session.Host()));

    view::ReportOptions report;
    report.base = o.base;
    report.seed = o.model.Seed();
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
    auto* cmd = app.add_subcommand("view", "Write a self-contained HTML report, or serve one (--serve): the "
                                           "waveform with bubbles, markers and RF "
                                           "frames, and the transcript");
    auto o = std::make_shared<ViewOptions>();
    cmd->add_option("capture", o->capture, "The capture file ('-' reads standard input)")->required();
    auto* output = cmd->add_option("-o,--output", o->output, "The HTML file to write ('-': standard output)")
                       ->type_name("FILE");
    auto* serve = cmd->add_flag(
        "--serve", o->serve,
        "Serve the view on 127.0.0.1 instead, for captures of any size (the lanes' edges and the "
        "markers kept in TMPDIR, the frames in memory): prints the address to open, Ctrl-C stops it");
    serve->excludes(output);
    cmd->add_option("--port", o->port, "The port --serve listens on (default: a free one)")
        ->check(CLI::Range(0, 65535))
        ->needs(serve);
    AddReadOptions(*cmd, o->read);
    AddFramingOptions(*cmd, o->framing);
    o->settings.Add(*cmd);
    o->plugin.Add(*cmd);
    o->model.Add(*cmd);
    AddBaseOption(*cmd, o->base, "Number base of the bubbles: hex, dec, bin or ascii");
    AddTriggerOption(*cmd, o->trigger);
    o->range.Add(*cmd, false);
    cmd->footer(
        "The file report loads nothing from the network: open it from disk in any browser. A report "
        "whose data would pass what a browser reads into one page (2^29 - 24 bytes, just under 512 MiB) "
        "is refused: use --serve, or --from/--to for a part. The served view listens on 127.0.0.1 only, on "
        "a port of its own (one in use is refused), answers only GET requests that carry the random token "
        "of the address it prints and name that address as their Host, bounds what each client may hold, "
        "and ends with status 0 on Ctrl-C, at once whatever its clients do.");
    cmd->callback([o, &stop]() {
        WhileDoing("making the report of " + InputName(o->capture), [&] { View(*o, stop); });
    });
}

} // namespace vornak
