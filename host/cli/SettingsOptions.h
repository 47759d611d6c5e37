// The command-line options that stand in for the plug-in's settings dialog:
// channel choices, SPI mode and a saved settings file.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <SdkTypes.h>
#include <host/AnalyzerHost.h>

#include "host/cli/ChannelMap.h"
#include "host/session/DecodeSession.h"

namespace vornak {

struct SettingsOptions {
    ChannelChoice channels; // "" = map by name, "none" = unassigned
    std::optional<unsigned> bits;
    bool lsbFirst = false;
    std::optional<int> cpol, cpha, mode;
    bool enableActiveHigh = false;
    std::string settingsFile;

    // --mosi --miso --clock --enable --bits --lsb-first --cpol --cpha --mode
    // --enable-active-high and, with withSettingsFile, --settings FILE.
    void Add(CLI::App& command, bool withSettingsFile = true);

    // Loads the settings file if one was given, selects the channels and mode
    // entries in the plug-in's interfaces and confirms them as a dialog's OK
    // button would. Channels are selected for every line given on the command
    // line, and for all four lines when no settings file is given; map turns a
    // line and its text ("" = by name) into a channel. Every refusal, a
    // foreign or invalid settings file, and a value no interface offers throw
    // CommandError (refused input) with the reason.
    // A line that the settings file leaves unassigned is mapped as if no
    // file were given.
    void Apply(sdkhost::AnalyzerHost& host,
               const std::function<Channel(SpiLine, const std::string&)>& map) const;

    // The same without a capture, for a settings file: only the lines given
    // are set (`index` turns an index or "none" into a channel); the others
    // stay as the loaded file has them, or unassigned, to be found by name
    // in the capture the file is used with. A line given by a channel's
    // name is left unassigned too; the names, given or loaded, are
    // returned, to be written after the settings string (NamedLines).
    ChannelChoice Store(sdkhost::AnalyzerHost& host,
                        const std::function<Channel(SpiLine, const std::string&)>& index) const;
};

// The lines of a settings file that follow the settings string: one for
// each line stored by its channel's name.
std::string NamedLines(const ChannelChoice& names);

// Applies the options to the session's plug-in, mapping lines to the
// capture's channels by name or as given, and checks the result against the
// capture.
void ApplySettings(DecodeSession& session, const SettingsOptions& options);

} // namespace vornak
