// vornak info: what a capture file holds, before decoding it.
#include <iomanip>
#include <iostream>
#include <sstream>

#include "host/Commands.h"
#include "host/capture/CaptureReader.h"

namespace vornak {

namespace {

// The cast makes the division floating-point. The precision counts significant digits, not
// decimals: 1000000 samples at 3000000 Hz give "0.333333333 s".
std::string Duration(U64 samples, U32 rate) {
    std::ostringstream text;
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
        // A width holds for the next item only, so each column sets its own again. 5, 11 and 7 are
        // the lengths of the words "index", "transitions" and "initial" in the heading; the name
        // comes last, unpadded, as it can have any length.
        out << "  " << std::setw(5) << i << "  " << std::setw(11) << line.transitions.size() << "  "
            << std::setw(7) << (line.initial == BIT_HIGH ? "high" : "low") << "  " << line.name << "\n";
    }
}

} // namespace

void AddInfoCommand(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("info", "Print a capture's format, sample rate, length, trigger and channels");
    struct Options {
        std::string capture;
        ReadOptions read;
    };
    // The parser fills these fields, and runs the callback, after this function has returned. The
    // callback's copy of the pointer keeps them alive until then; a local struct would leave
    // dangling references.
    auto options = std::make_shared<Options>();
    cmd->add_option("CAPTURE", options->capture,
                    "Capture file: .vcd, .sr, .csv or raw binary; - for standard input")
        ->required();
    AddReadOptions(*cmd, options->read);
    cmd->callback([options]() {
        const auto capture = ReadCapture(options->capture, options->read);
        // Warnings go to standard error, so standard output holds nothing but the table.
        for (const std::string& warning : capture->warnings)
            std::cerr << "vornak: warning: " << capture->source << ": " << warning << "\n";
        PrintInfo(*capture, std::cout);
    });
}

} // namespace vornak
