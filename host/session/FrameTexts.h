// The outputs of a line or two per frame: the bubble texts, the tabular text
// and the CSV's rows. Each frame's text is made apart from every other's
// (the plug-in's text requests may run on several threads at once), so one
// walk writes them, or stretches of them are written at once (PartedWalk).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <host/AnalyzerHost.h>

#include "host/io/OutputFile.h"
#include "host/io/StopToken.h"
#include "host/session/Packets.h"
#include "host/session/PartedWalk.h"

namespace vornak {

// Appends the text of `frame`, which lies in committed packet `packet`
// (kNoPacket: in none), to `text`. Called on several threads at once.
using FrameText = std::function<void(U64 frame, U64 packet, std::string& text)>;

// The bubbles as JSON Lines, per frame MOSI then MISO (the lines assigned).
FrameText BubblesText(sdkhost::AnalyzerHost& host, DisplayBase base);
// The tabular text, one line per frame.
FrameText TabularText(sdkhost::AnalyzerHost& host, DisplayBase base);
// The CSV export's rows (the plug-in's export, where a data line is left
// out); its header goes first.
FrameText CsvText(sdkhost::AnalyzerHost& host, DisplayBase base);

// Writes the texts of the frames `packets` keeps into `out` in stretches
// on several threads: what one walk in order writes. False when Ctrl-C cut
// it short (the text then ends on a whole line).
bool WritePartedFrameTexts(const AnalyzerResults& results, OutputFile& out, const FrameText& text,
                           const std::optional<PacketRange>& packets, const PartedOptions& options,
                           const StopToken& stop, U64& walked);

} // namespace vornak
