// Machine-readable results: one JSON object per line for every frame or
// marker, in the order the analyzer produced them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <AnalyzerResults.h>

#include "host/io/OutputFile.h"
#include "host/session/JsonText.h"
#include "host/session/Packets.h"

namespace vornak {

// {"index":0,"start":1234,"end":1330,"mosi":1,"miso":0,"flags":2,"packet":0}
// with "packet":null for a frame outside every packet.
// With `packets`, only the frames of those packets. Returns the frames it
// read (all of them, packets or not).
U64 WriteFrameLines(AnalyzerResults& results, OutputFile& out,
                    const std::optional<PacketRange>& packets = std::nullopt);

// {"sample":1240,"channel":"CLOCK","type":5}; lineName names a marker's
// channel as the settings assign it.
// With `packets`, only the markers from the first sample of the first packet
// to the last sample of the last.
void WriteMarkerLines(AnalyzerResults& results, const std::function<std::string(const Channel&)>& lineName,
                      OutputFile& out, const std::optional<PacketRange>& packets = std::nullopt);

// The pieces of those lines, each without its newline: the line of a frame
// (packet none for null) or of a marker on a channel already in JSON
// (JsonString: bytes that are not UTF-8, a channel named in another
// encoding, become U+FFFD rather than a line no JSON reader takes).
void AppendFrameLine(std::string& out, U64 index, const Frame& frame, std::optional<U64> packet);
void AppendMarkerLine(std::string& out, U64 sample, const std::string& channelJson, U64 type);

} // namespace vornak
