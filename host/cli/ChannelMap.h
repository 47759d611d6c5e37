// Which capture channel carries each SPI line: chosen on the command line by
// name or index, or found by the usual line names.
#pragma once

#include <string>

#include <SdkTypes.h>
#include <host/Capture.h>

namespace vornak {

enum class SpiLine { Mosi, Miso, Clock, Enable };

// "--mosi", "--miso", "--clock", "--enable".
const char* SpiLineOption(SpiLine line);

// Per line: "" = map by name, "none" = unassigned (not allowed for the clock),
// else a channel name (exact, then case-insensitive) or index.
struct ChannelChoice {
    std::string mosi, miso, clock, enable;
};

// UNDEFINED_CHANNEL where unassigned, else sdkhost::CaptureChannel(index).
struct ChannelAssignment {
    Channel mosi, miso, clock, enable;
};

// Throws CommandError (refused input) listing the capture's channels (index and
// name) and the option to use, when a line cannot be mapped or two channels
// match.
ChannelAssignment MapChannels(const sdkhost::Capture& capture, const ChannelChoice& choice);

// The same rules for one line.
Channel MapOneChannel(const sdkhost::Capture& capture, SpiLine line, const std::string& text);

} // namespace vornak
