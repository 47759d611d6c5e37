#include "host/session/FrameLines.h"

#include <utility>

#include <host/Access.h>
#include <host/ResultsStore.h>

#include "host/io/LineBuffer.h"
#include "host/session/JsonText.h"
#include "results/FrameWalk.h"

namespace vornak {

// The lines hold numbers and, in a marker, the channel's name. An
// ordered_json per line, dumped, costs 0.9 s a million frame lines on the
// machine this was measured on (0.64 s a million marker lines) against 0.14 s
// here, and would double the time of a decode that writes them; so the keys
// and numbers are put together here, and the only text, a channel's name,
// is dumped by nlohmann once per channel. FrameLinesTest holds these lines
// equal to nlohmann's.
void AppendFrameLine(std::string& out, U64 index, const Frame& frame, std::optional<U64> packet) {
    out += "{\"index\":";
    AppendJsonNumber(out, index);
    out += ",\"start\":";
    AppendJsonNumber(out, frame.mStartingSampleInclusive);
    out += ",\"end\":";
    AppendJsonNumber(out, frame.mEndingSampleInclusive);
    out += ",\"mosi\":";
    AppendJsonNumber(out, frame.mData1);
    out += ",\"miso\":";
    AppendJsonNumber(out, frame.mData2);
    out += ",\"flags\":";
    AppendJsonNumber(out, frame.mFlags);
    out += ",\"packet\":";
    if (packet)
        AppendJsonNumber(out, *packet);
    else
        out += "null";
    out += '}';
}

void AppendMarkerLine(std::string& out, U64 sample, const std::string& channelJson, U64 type) {
    out += "{\"sample\":";
    AppendJsonNumber(out, sample);
    out += ",\"channel\":";
    out += channelJson;
    out += ",\"type\":";
    AppendJsonNumber(out, type);
    out += '}';
}

U64 WriteFrameLines(AnalyzerResults& results, OutputFile& out, const std::optional<PacketRange>& packets) {
    LineBuffer lines(out);
    const U64 walked = WalkFrames(results, [&](U64 i, U64) {
        const Frame frame = results.GetFrame(i);
        const U64 packet = results.GetPacketContainingFrameSequential(i);
        if (!Keeps(packets, packet)) return true;
        AppendFrameLine(lines.Text(), i, frame,
                        packet == kNoPacket ? std::nullopt : std::optional<U64>(packet));
        lines.EndLine();
        return true;
    });
    lines.Flush();
    return walked;
}

// The samples the packets span, first to last inclusive; none when no frame
// lies in them.
std::optional<std::pair<U64, U64>> PacketSpan(AnalyzerResults& results, const PacketRange& packets) {
    std::optional<std::pair<U64, U64>> span;
    const U64 count = results.GetNumFrames();
    for (U64 i = 0; i < count; ++i) {
        const U64 packet = results.GetPacketContainingFrameSequential(i);
        if (!Keeps(packets, packet)) continue;
        const Frame frame = results.GetFrame(i);
        if (!span) span.emplace(frame.mStartingSampleInclusive, frame.mEndingSampleInclusive);
        span->second = frame.mEndingSampleInclusive;
    }
    return span;
}

void WriteMarkerLines(AnalyzerResults& results, const std::function<std::string(const Channel&)>& lineName,
                      OutputFile& out, const std::optional<PacketRange>& packets) {
    LineBuffer lines(out);
    std::optional<std::pair<U64, U64>> span;
    if (packets) {
        span = PacketSpan(results, *packets);
        if (!span) {
            lines.Flush();
            return;
        }
    }
    const sdkhost::ResultsStore& store = sdkhost::Access::Store(results);
    for (const Channel& channel : store.MarkerChannels()) {
        const std::string name = JsonString(lineName(channel));
        const U64 count = store.MarkerCount(channel);
        for (U64 i = 0; i < count; ++i) {
            const sdkhost::MarkerRecord marker = store.GetMarker(channel, i);
            if (span && (marker.sample < span->first || marker.sample > span->second)) continue;
            AppendMarkerLine(lines.Text(), marker.sample, name, static_cast<U64>(marker.type));
            lines.EndLine();
        }
    }
    lines.Flush();
}

} // namespace vornak
