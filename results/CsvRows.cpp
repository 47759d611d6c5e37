/*
 * Turns one word frame into one line of comma-separated text, with a single stack buffer that the
 * SDK helpers refill for the time and each data value.
 */
#include "results/CsvRows.h"

#include <AnalyzerHelpers.h>

#include "framing/FrameFlags.h"

namespace csv_rows {

namespace {

constexpr U32 kTextLength = 128;
constexpr U64 kNoPacket = ~U64{0};

} // namespace

void AppendRow(std::string& out, const Frame& frame, U64 packet, const Layout& layout) {
    if (frame.HasFlag(FRAME_FLAG_ERROR)) return;
    char text[kTextLength];
    AnalyzerHelpers::GetTimeString(frame.mStartingSampleInclusive, layout.trigger, layout.sampleRate, text,
                                   kTextLength);
    out += text;
    out += ',';
    if (packet != kNoPacket) out += std::to_string(packet);
    out += ',';
    // Only values are conditional, never the commas: with MOSI alone and no packet the row reads
    // time,,value, and still has the header's four fields.
    if (layout.mosi) {
        AnalyzerHelpers::GetNumberString(frame.mData1, layout.base, layout.bits, text, kTextLength);
        out += text;
    }
    out += ',';
    if (layout.miso) {
        AnalyzerHelpers::GetNumberString(frame.mData2, layout.base, layout.bits, text, kTextLength);
        out += text;
    }
    out += '\n';
}

} // namespace csv_rows
