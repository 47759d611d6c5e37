// Which capture channel carries each SPI line: chosen on the command line by
// name or index, or found by the usual line names.
#pragma once

#include <string>

#include <SdkTypes.h>
#include <host/Capture.h>

namespace vornak {

enum class SpiLine { Mosi, Miso, Clock, Enable };

// Per line: "" = map by name, "none" = unassigned (not allowed for the clock),
// else a channel name (exact, then case-insensitive) or index.
struct ChannelChoice {
    std::string mosi, miso, clock, enable;
};

// The capture channel of one line: UNDEFINED_CHANNEL where unassigned, else
// sdkhost::CaptureChannel(index). `text` "" maps by the usual names, "none"
// leaves the line unassigned (not allowed for the clock), else it is a
// channel name (exact, then in any case) or index. Throws CommandError
// (refused input) listing the capture's channels (index and name) and the
// option to use, when the line cannot be mapped or two channels match.
Channel MapOneChannel(const sdkhost::Capture& capture, SpiLine line, const std::string& text);

// Without a capture (a settings file, a simulation) a line's text is a
// capture index below `limit`, or "none". `rule` says what is allowed, for
// the refusal.
Channel IndexChannel(SpiLine line, const std::string& text, U32 limit, const std::string& rule);

// The channel of the chip's IRQ line, given by name or index (`--irq`), or
// found by the names IRQ and INT when `text` is empty; UNDEFINED_CHANNEL for
// "none". Refused like MapOneChannel.
Channel MapIrqChannel(const sdkhost::Capture& capture, const std::string& text);

// "--mosi", "--miso", "--clock", "--enable".
const char* LineOption(SpiLine line);

} // namespace vornak
