/*
 * Formats one frame as text: time, direction, protocol, bytes, summary and errors share the first
 * line, and each field and the CRC status follow on indented lines.
 */
#include "host/session/RfText.h"

#include <cstdio>

namespace vornak {

namespace {

// Bytes get a column of at least this width, so summaries of short frames line up.
constexpr std::size_t kBytesColumn = 24;
constexpr const char* kFieldIndent = "        ";

} // namespace

// The header's extern declaration gives this external linkage, which a const at namespace scope
// would otherwise lack.
const char* const kNoRfFrames =
    "no RF frames: the capture shows no transmit command, interrupt or FIFO read\n";

std::string RfFrameText(const trf::RfFrame& frame, const TimeBase& time) {
    char head[64];
    std::snprintf(head, sizeof head, "%14.9f s  %s  %-9s  ", time.Seconds(frame.startSample),
                  Arrow(frame.direction), rf::ProtocolName(frame.protocol));
    std::string text = head;
    std::string bytes = frame.bytes.empty() ? std::string("(none)") : rf::HexBytes(frame.bytes);
    // The bit count joins the bytes before the padding, so it takes up room in their column.
    if (frame.lastBits != 8 && !frame.bytes.empty())
        bytes += " (" + std::to_string(frame.lastBits) + " bits)";
    // Only shorter text is resized; longer text stays whole and pushes the summary to the right.
    if (bytes.size() < kBytesColumn) bytes.resize(kBytesColumn, ' ');
    text += bytes;
    text += "  ";
    text += frame.summary;
    if (!frame.errors.empty()) {
        text += "  [error: ";
        for (std::size_t i = 0; i < frame.errors.size(); ++i)
            text += (i == 0 ? "" : ", ") + std::string(trf::RfErrorName(frame.errors[i]));
        text += "]";
    }
    text += "\n";
    for (const rf::Field& field : frame.fields)
        text += kFieldIndent + field.name + ": " + field.value + "\n";
    if (!frame.bytes.empty())
        text += std::string(kFieldIndent) + "crc: " + rf::CrcStatusName(frame.crc) + "\n";
    return text;
}

} // namespace vornak
