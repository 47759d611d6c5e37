// vornak simulate: the plug-in's simulated SPI traffic, written as a capture
// that waveform viewers open and that vornak decode reads back.
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>

#include "host/capture/CaptureWriter.h"
#include "host/capture/SigrokSessionWriter.h"
#include "host/capture/SimulatedCapture.h"
#include "host/cli/ChannelMap.h"
#include "host/cli/Commands.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/io/OutOfMemory.h"
#include "host/io/OutputPath.h"
#include "host/io/ProgressBar.h"
#include "host/session/DecodeSession.h"
#include "host/session/PluginLoader.h"
#include "host/session/SimulationRun.h"
#include "sessions/Draw.h"
#include "sessions/Sessions.h"

namespace vornak {

namespace {

// At the default rate of 10 MHz these samples make a capture of 0.1 s.
constexpr U64 kDefaultSamples = 1000000;
constexpr U64 kMaxSamples = 1000000000;
constexpr U32 kDefaultRate = 10000000;
// The floor for --rate with a named session, where no analyzer is loaded that could be asked for
// its minimum.
constexpr U32 kLeastSessionRate = 10000;

// Filled in by the parser and read by the callback, which hands it to Simulate, or to
// SimulateSession when a session is named.
struct SimulateOptions {
    std::string output;
    std::string format; // "" = from the output's extension
    U64 samples = kDefaultSamples;
    U32 rate = kDefaultRate;
    // 0 stands for "not given" and makes Simulate use the capture's rate. The option accepts
    // positive numbers only, so 0 cannot come from the user.
    U32 deviceRate = 0;
    SettingsOptions settings;
    PluginOption plugin;
    std::string session; // a named TRF7970A session instead of the plug-in's traffic
    // Tells a typed --rate from the default left in rate, which the value alone cannot show: only
    // a typed one replaces a session's own rate.
    bool rateGiven = false;
};

// The options that shape the plug-in's simulation, which a named session,
// drawn by its own script, does not take.
constexpr const char* kPluginSimulationOptions[] = {
    "--samples",  "--device-rate", "--mosi", "--miso", "--clock", "--enable",
    "--bits",     "--lsb-first",   "--cpol", "--cpha", "--mode",  "--enable-active-high",
    "--settings", "--plugin"};

// Per line: its option and the channel index it takes by default.
struct LineDefault {
    const char* option;
    U32 index;
};

// The one place that pairs a line with its option and default index; both the help text and
// SimulatedChannel read it, so they cannot disagree on a default.
LineDefault DefaultOf(SpiLine line) {
    switch (line) {
    case SpiLine::Mosi:
        return {"--mosi", 0};
    case SpiLine::Miso:
        return {"--miso", 1};
    case SpiLine::Clock:
        return {"--clock", 2};
    case SpiLine::Enable:
        return {"--enable", 3};
    }
    // Each case above returns; this gives the function a value for anything outside them.
    return {"--mosi", 0};
}

// Lines of a simulated capture are chosen by index only: there is no capture
// yet whose names could be matched.
Channel SimulatedChannel(SpiLine line, const std::string& text) {
    const LineDefault fallback = DefaultOf(line);
    // Empty text means the option was not given and takes the default, so the clock goes on
    // channel 2. Leaving a line out takes an explicit 'none', which is passed on to IndexChannel.
    if (text.empty()) return sdkhost::CaptureChannel(fallback.index);
    return IndexChannel(line, text, kMaxCaptureLines,
                        "a simulated line goes on a channel index 0 to " +
                            std::to_string(kMaxCaptureLines - 1) + ", or 'none'");
}

// Rewrites the help that the shared settings options bring along, so it has to run after they are
// added to the command. An option that is not there is skipped.
void DescribeChannelOptions(CLI::App& cmd) {
    for (SpiLine line : {SpiLine::Mosi, SpiLine::Miso, SpiLine::Clock, SpiLine::Enable}) {
        const LineDefault d = DefaultOf(line);
        const std::string text = std::string("Channel index (0 to 7) of the simulated line") +
                                 (line == SpiLine::Clock ? "" : ", or 'none' to leave it out") +
                                 ". Default: " + std::to_string(d.index);
        if (CLI::Option* option = cmd.get_option_no_throw(d.option)) option->description(text);
    }
}

// Names the lines with their channel index. Since the index is the position in the capture,
// skipped lines leave gaps: MOSI, D1, CLK gives "MOSI 0, CLK 2".
std::string Summary(const sdkhost::Capture& capture, const std::string& path) {
    std::string lines;
    for (std::size_t i = 0; i < capture.lines.size(); ++i) {
        const std::string& name = capture.lines[i].name;
        // Passes over names made of D and a digit, such as D4, which only repeat the index; "D"
        // alone or "DATA" is kept. The cast is needed because isdigit is undefined for negative
        // char values.
        if (name.size() > 1 && name[0] == 'D' && std::isdigit(static_cast<unsigned char>(name[1]))) continue;
        lines += (lines.empty() ? "" : ", ") + name + " " + std::to_string(i);
    }
    return "wrote " + path + ": " + std::to_string(capture.sampleCount) + " samples at " +
           SigrokSampleRate(capture.sampleRate) + "; " + lines;
}

// One line a session, used by both the command's footer and the error for an unknown name. A
// session whose decode text is empty gets no "decode with" note.
std::string SessionList() {
    std::string text;
    for (const sessions::Session& s : sessions::AllSessions())
        text += std::string("  ") + s.name + ": " + s.what +
                (*s.decode ? std::string(" (decode with ") + s.decode + ")" : "") + "\n";
    return text;
}

// Writes a capture that is already complete in memory, as a named session's is; Simulate goes to
// the writer directly with its source. The writer's question whether to stop also serves to update
// the bar, which has no total to count towards.
void WriteCapture(const sdkhost::Capture& capture, const SimulateOptions& options, const StopToken& stop) {
    ProgressBar writing(StandardErrorIsTerminal(), 0, "writing " + options.output);
    WriteCaptureFile(
        capture, options.output,
        [&writing, &stop] {
            writing.Update(0);
            return stop.Requested();
        },
        options.format);
}

// A named session: its script drawn at its own rate (or --rate), no plug-in.
void SimulateSession(const SimulateOptions& options, const StopToken& stop) {
    // A null result means the name is unknown, and the error then lists the names that would do.
    const sessions::Session* session = sessions::FindSession(options.session);
    if (session == nullptr)
        BadInput("--session " + options.session + " is not a session; the sessions are:\n" + SessionList());
    sessions::Script script = sessions::Build(*session);
    if (options.rateGiven) {
        if (options.rate < kLeastSessionRate)
            BadInput("--rate " + std::to_string(options.rate) + " is below the 10 kHz vornak decodes at");
        // Must be set before sessions::Draw, which turns the script into the samples of the
        // capture.
        script.Draw().sampleRate = options.rate;
    }
    sdkhost::Capture capture = sessions::Draw(script);
    capture.source = options.output;
    const StopToken::Watch watch(stop);
    WriteCapture(capture, options, stop);
    (IsStandardOutput(options.output) ? std::cerr : std::cout) << Summary(capture, options.output) << "\n";
}

// Checks what can be refused first, then sets up the plug-in, and only then lets the writer pull
// the simulation. The output is not touched until WriteCaptureFile.
void Simulate(const SimulateOptions& options, const StopToken& stop) {
    CaptureFileFormatOf(options.output, options.format); // refuse an unknown format before any work
    Plugin plugin(options.plugin.Resolve());
    auto analyzer = plugin.Create();
    sdkhost::AnalyzerHost host(*analyzer);
    // A rate equal to the minimum is accepted; only one below it is refused.
    const U32 minimum = analyzer->GetMinimumSampleRateHz();
    if (options.rate < minimum)
        BadInput("--rate " + std::to_string(options.rate) +
                 " is below the plug-in's minimum sample rate of " + std::to_string(minimum) + " Hz");
    // Has to come before the simulation source is made from the host, so that the traffic follows
    // the chosen lines and mode.
    options.settings.Apply(host, SimulatedChannel);

    SimulationPlan plan;
    plan.samples = options.samples;
    plan.sampleRate = options.rate;
    plan.deviceRate = options.deviceRate != 0 ? options.deviceRate : options.rate;
    // Ctrl-C stops the simulation and its writing, and no file is left.
    const StopToken::Watch watch(stop);
    plan.interrupted = [&stop] { return stop.Requested(); };
    // Made on the first progress call, because the total is known only then. It is declared before
    // the plan's callback that refers to it is used, and must stay alive as long as the simulation
    // may report.
    std::optional<ProgressBar> bar;
    plan.progress = [&bar](U64 done, U64 total) {
        if (!bar) bar.emplace(StandardErrorIsTerminal(), total, "simulating");
        bar->Update(done);
    };
    // The writer takes the simulation in stretches as it writes them, so
    // that a long one is never held whole.
    SimulationSource simulation(host, plan);
    CaptureWriteOptions writing;
    writing.format = options.format;
    // The same stop test goes to the simulation and to the writer, so Ctrl-C is noticed in
    // whichever of them is at work.
    writing.interrupted = plan.interrupted;
    WriteCaptureFile(simulation, options.output, writing);
    // Ends the bar before the summary is printed, so that the two do not mix on the terminal.
    bar.reset();
    // Standard output may be the capture itself.
    (IsStandardOutput(options.output) ? std::cerr : std::cout)
        << Summary(simulation.Header(), options.output) << "\n";
}

} // namespace

// The callback keeps a reference to stop, which must therefore live until the command line has
// been parsed and run. The options are shared with the callback, as they outlast this function.
void AddSimulateCommand(CLI::App& app, const StopToken& stop) {
    auto* cmd = app.add_subcommand(
        "simulate", "Write the plug-in's simulated SPI traffic as a capture file (.vcd, .sr or raw .bin)");
    auto options = std::make_shared<SimulateOptions>();
    cmd->add_option(
           "-o,--output", options->output,
           "Capture file to write ('-': standard output); its extension picks the format: .vcd (Value "
           "Change Dump), .sr (sigrok session) or .bin (raw samples, one byte per sample for up to 8 "
           "lines, bit i channel Di)")
        ->required();
    cmd->add_option("--format", options->format,
                    "The capture format, vcd, sr or bin, whatever the file is called (needed for '-')");
    cmd->add_option("--samples", options->samples, "Samples to simulate. Default: 1000000")
        ->check(CLI::Range(U64{1}, kMaxSamples));
    cmd->add_option("--rate", options->rate,
                    "Sample rate of the simulated capture in Hz (the bit clock runs at a tenth of it). "
                    "Default: 10000000");
    cmd->add_option("--device-rate", options->deviceRate,
                    "Sample rate in Hz of the device the host pretends to be, with which it asks for "
                    "samples. Default: the --rate")
        ->check(CLI::PositiveNumber);
    options->settings.Add(*cmd);
    // Needs the channel options that the line above has just added.
    DescribeChannelOptions(*cmd);
    options->plugin.Add(*cmd);
    cmd->add_option("--session", options->session,
                    "Write a named TRF7970A session instead (listed below): a reader's real traffic, correct "
                    "or with one catalogued mistake, at 24 MHz with a 2 MHz clock in SPI mode 1 unless the "
                    "session says otherwise (--rate changes the sample rate)")
        ->type_name("NAME");
    cmd->footer(
        "Each transaction is four words: MOSI counts 0, 1, 2, ... and MISO one ahead; the enable line "
        "frames the first three. The same settings given to 'vornak decode' read the file back.\n\n"
        "The capture is written as it is simulated, so memory stays small at any --samples; only a "
        ".sr on standard output or a pipe, which cannot be gone back over, is made in memory (its "
        "compressed archive) and written at the end. A plug-in whose simulation stops short of "
        "--samples is refused (status 2) once every request is made: a file is then dropped as on "
        "Ctrl-C, while a .vcd or .bin on standard output has sent what came before.\n\n"
        "Sessions (--session NAME; lines MOSI, MISO, CLK, CS by name; 'vornak check' names each mistake):\n" +
        SessionList());
    cmd->callback([options, cmd, &stop]() {
        if (options->session.empty()) return WhileDoing("simulating", [&] { Simulate(*options, stop); });
        // count throws for an option the command does not have, so each name in the list must be
        // one that is registered above or by the shared option groups. --rate is not in the list
        // because a session takes it.
        for (const char* option : kPluginSimulationOptions)
            if (cmd->count(option) > 0)
                BadInput(std::string(option) +
                         " shapes the plug-in's simulation; --session draws its own lines");
        options->rateGiven = cmd->count("--rate") > 0;
        // Refuses an unknown format before the session is drawn; on the other path Simulate makes
        // this check itself.
        CaptureFileFormatOf(options->output, options->format);
        WhileDoing("simulating", [&] { SimulateSession(*options, stop); });
    });
}

} // namespace vornak
