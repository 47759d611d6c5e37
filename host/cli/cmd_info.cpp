// vornak info: what a capture file holds, before decoding it.
#include <iomanip>
#include <iostream>
#include <sstream>

#include <host/TransitionBudget.h>

#include "host/capture/CaptureReader.h"
#include "host/capture/CaptureStream.h"
#include "host/cli/CaptureOptions.h"
#include "host/cli/Commands.h"
#include "host/cli/RangeOptions.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/session/CaptureNotes.h"
#include "host/session/DecodeSession.h"

namespace vornak {

namespace {

// Reads a capture and prints its header figures and a table of its channels, then notes on how it
// would decode. PrintInfo works from the capture as read, while PrintNotes gives a copy to a
// DecodeSession, narrows it to the chosen range and applies the settings, without starting a
// worker. The notes are an extra: when they cannot be made, the report already printed stands and
// the command does not fail for it.
std::string Duration(U64 samples, U32 rate) {
    std::ostringstream text;
    // The cast makes this a floating-point division, so part seconds survive: 1500000 samples at
    // 1000000 Hz print as 1.5 s. The precision counts significant digits, not decimals.
    text << std::setprecision(9) << static_cast<double>(samples) / rate << " s";
    return text.str();
}

void PrintInfo(const sdkhost::Capture& capture, std::ostream& out) {
    out << "file:           " << capture.source << "\n"
        << "format:         " << capture.format << "\n"
        << "sample rate:    " << capture.sampleRate << " Hz\n"
        << "length:         " << capture.sampleCount << " samples ("
        << Duration(capture.sampleCount, capture.sampleRate) << ")\n"
        << "trigger sample: " << capture.triggerSample << "\n"
        << "channels:       " << capture.lines.size() << "\n"
        << "  index  transitions  initial  name\n";
    for (std::size_t i = 0; i < capture.lines.size(); ++i) {
        const auto& line = capture.lines[i];
        // A width holds for the next value only, so each column sets its own; 5, 11 and 7 are the
        // lengths of the headings index, transitions and initial.
        out << "  " << std::setw(5) << i << "  " << std::setw(11) << line.transitions.size() << "  "
            << std::setw(7) << (line.initial == BIT_HIGH ? "high" : "low") << "  " << line.name << "\n";
    }
}

// The notes need the lines and the mode, which come from the plug-in's
// settings; a capture whose lines cannot be told gets none.
template <typename Options>
void PrintNotes(const std::shared_ptr<sdkhost::Capture>& capture, const Options& o) {
    // Declared outside the try block so that the notes are printed only after every step has
    // succeeded, never in part.
    std::vector<std::string> notes;
    try {
        DecodeSession session(o.plugin.Resolve());
        session.Open(capture);
        // The range comes before the settings, as in PrepareSession. With no trigger passed, the
        // times of --from and --to count from the capture's own.
        ApplyRange(session, o.range, std::nullopt);
        ApplySettings(session, o.settings);
        notes = session.Notes();
    } catch (const CommandError&) {
        // A refusal in any step above ends here without a message, for example when a line cannot
        // be matched to a channel.
        return;
    } catch (const sdkhost::HostError&) {
        return;
    } catch (const sdkhost::TransitionBudgetExceeded&) {
        // The notes look at a copy; the capture itself was read and shown.
        std::cerr << "vornak: warning: " << capture->source
                  << ": no notes: a copy of the capture for them would pass the memory budget\n";
        return;
    }
    for (const std::string& note : notes)
        std::cout << "note:           " << note << "\n";
}

// The capture counted as it is read: nothing reads its transitions after
// the counts, so the reader frees them as it hands them over, keeping each
// line's count, first and last changes and last block (what the notes look
// at). A part given by --from and --to is cut from the capture whole.
std::shared_ptr<sdkhost::Capture> CountCapture(const std::string& path, const ReadOptions& read, bool whole) {
    if (whole) return ReadCapture(path, read);
    CaptureStream stream(path, read);
    const std::shared_ptr<sdkhost::Capture> capture = stream.Capture();
    if (capture->feed)
        capture->feed->WithLines([&](const sdkhost::CaptureFeed::Extent&) {
            capture->releaseBehind = true;
            capture->unread.assign(capture->lines.size(), true);
        });
    stream.Finish();
    capture->feed.reset();
    return capture;
}

} // namespace

void AddInfoCommand(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("info", "Print a capture's format, sample rate, length, trigger and channels");
    struct Options {
        std::string capture;
        ReadOptions read;
        SettingsOptions settings;
        PluginOption plugin;
        RangeOptions range;
    };
    auto options = std::make_shared<Options>();
    cmd->add_option("CAPTURE", options->capture,
                    "Capture file: .vcd, .sr, .csv or raw binary; - for standard input")
        ->required();
    AddReadOptions(*cmd, options->read);
    options->settings.Add(*cmd);
    options->plugin.Add(*cmd);
    options->range.Add(*cmd, false);
    cmd->footer("With the channels found (by name, or as given), the notes say what the capture's edges\n"
                "cost a decoding: a window the capture starts inside, a word its end cuts off.");
    cmd->callback([options]() {
        const auto capture = CountCapture(options->capture, options->read, options->range.Restricts());
        for (const std::string& warning : capture->warnings)
            std::cerr << "vornak: warning: " << capture->source << ": " << warning << "\n";
        PrintInfo(*capture, std::cout);
        // The notes look at the part --from and --to give, of a copy.
        PrintNotes(std::make_shared<sdkhost::Capture>(*capture), *options);
    });
}

} // namespace vornak
