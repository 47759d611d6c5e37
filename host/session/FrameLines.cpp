#include "host/session/FrameLines.h"

#include <charconv>
#include <utility>

#include <host/Access.h>
#include <host/ResultsStore.h>

namespace vornak {

namespace {

constexpr U64 kNoPacket = ~U64{0};

// Collects lines and hands them to the file in large blocks; a million
// frames should cost well under a second.
class LineBuffer {
  public:
    explicit LineBuffer(OutputFile& out) : mOut(out) { mText.reserve(kBlock + 256); }

    LineBuffer& Text(const char* text) {
        mText += text;
        return *this;
    }
    LineBuffer& Number(U64 value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        mText.append(digits, result.ptr);
        return *this;
    }
    LineBuffer& Quoted(const std::string& text);
    void EndLine() {
        mText += "}\n";
        if (mText.size() >= kBlock) Flush();
    }
    void Flush() {
        mOut.Write(mText);
        mText.clear();
    }

  private:
    static constexpr std::size_t kBlock = 1 << 16;
    OutputFile& mOut;
    std::string mText;
};

LineBuffer& LineBuffer::Quoted(const std::string& text) {
    mText += '"';
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            mText += '\\';
            mText += c;
        } else if (u < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            mText += "\\u00";
            mText += kHex[u >> 4];
            mText += kHex[u & 0x0f];
        } else {
            mText += c;
        }
    }
    mText += '"';
    return *this;
}

} // namespace

void WriteFrameLines(AnalyzerResults& results, OutputFile& out, const std::optional<PacketRange>& packets) {
    LineBuffer lines(out);
    const U64 count = results.GetNumFrames();
    for (U64 i = 0; i < count; ++i) {
        const Frame frame = results.GetFrame(i);
        const U64 packet = results.GetPacketContainingFrameSequential(i);
        if (packets && (packet == kNoPacket || !packets->Holds(packet))) continue;
        lines.Text("{\"index\":").Number(i);
        lines.Text(",\"start\":").Number(frame.mStartingSampleInclusive);
        lines.Text(",\"end\":").Number(frame.mEndingSampleInclusive);
        lines.Text(",\"mosi\":").Number(frame.mData1);
        lines.Text(",\"miso\":").Number(frame.mData2);
        lines.Text(",\"flags\":").Number(frame.mFlags);
        lines.Text(",\"packet\":");
        if (packet == kNoPacket)
            lines.Text("null");
        else
            lines.Number(packet);
        lines.EndLine();
    }
    lines.Flush();
}

// The samples the packets span, first to last inclusive; none when no frame
// lies in them.
std::optional<std::pair<U64, U64>> PacketSpan(AnalyzerResults& results, const PacketRange& packets) {
    std::optional<std::pair<U64, U64>> span;
    const U64 count = results.GetNumFrames();
    for (U64 i = 0; i < count; ++i) {
        const U64 packet = results.GetPacketContainingFrameSequential(i);
        if (packet == kNoPacket || !packets.Holds(packet)) continue;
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
        const std::string name = lineName(channel);
        const U64 count = store.MarkerCount(channel);
        for (U64 i = 0; i < count; ++i) {
            const sdkhost::MarkerRecord marker = store.GetMarker(channel, i);
            if (span && (marker.sample < span->first || marker.sample > span->second)) continue;
            lines.Text("{\"sample\":").Number(marker.sample);
            lines.Text(",\"channel\":").Quoted(name);
            lines.Text(",\"type\":").Number(static_cast<U64>(marker.type));
            lines.EndLine();
        }
    }
    lines.Flush();
}

} // namespace vornak
