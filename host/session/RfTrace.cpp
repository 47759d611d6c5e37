/*
 * Turns frames into the rows of a trace table. Header and Row build their columns from the same
 * widths, so a change to one must be matched in the other. Wants only answers whether a frame
 * passes the filters; Row does not ask it, so the caller has to. Row also remembers the type last
 * shown for each UID, which makes its output depend on the frames it was given before.
 */
#include "host/session/RfTrace.h"

#include <cmath>
#include <cstdio>

namespace vornak {

namespace {

constexpr double kCarrierHz = 13.56e6;
constexpr double kCarrierPerEtu = 128;
constexpr std::size_t kBytesColumn = 28;
constexpr int kTimeWidth = 15;
constexpr int kDelayWidth = 12;
constexpr const char* kFieldIndent = "        ";

// ANSI colours.
constexpr const char* kSent = "32";     // green
constexpr const char* kReceived = "36"; // cyan
constexpr const char* kEvent = "35";    // magenta
constexpr const char* kError = "31";    // red
constexpr const char* kTag = "33";      // yellow
constexpr const char* kDim = "2";

struct UnitRow {
    TraceUnits units;
    const char* name;
};
// One table serves both directions, so each name UnitsName finds here is also one ParseUnits
// accepts.
const UnitRow kUnits[] = {{TraceUnits::Seconds, "s"},
                          {TraceUnits::Micros, "us"},
                          {TraceUnits::Carrier, "fc"},
                          {TraceUnits::Etu, "etu"}};

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// The width counts bytes, not columns, so text with a multi-byte sign needs a larger width from
// the caller. The buffer keeps at most 63 bytes.
std::string Right(const std::string& text, int width) {
    char line[64];
    std::snprintf(line, sizeof line, "%*s", width, text.c_str());
    return line;
}

std::string ErrorList(const trf::RfFrame& frame) {
    std::string text;
    for (trf::RfError error : frame.errors)
        text += (text.empty() ? "" : ", ") + std::string(trf::RfErrorName(error));
    return text;
}

} // namespace

const char* UnitsName(TraceUnits units) {
    for (const UnitRow& row : kUnits)
        if (row.units == units) return row.name;
    // Reached only for a value outside the table.
    return "s";
}

std::optional<TraceUnits> ParseUnits(const std::string& text) {
    for (const UnitRow& row : kUnits)
        if (text == row.name) return row.units;
    return std::nullopt;
}

// One millisecond, for example, gives "0.001000000", "1000.000", "13560" or "105.94" (13560 / 128)
// in the four units.
std::string TimeText(double seconds, TraceUnits units) {
    char text[48];
    switch (units) {
    case TraceUnits::Seconds:
        std::snprintf(text, sizeof text, "%.9f", seconds);
        break;
    case TraceUnits::Micros:
        std::snprintf(text, sizeof text, "%.3f", seconds * 1e6);
        break;
    case TraceUnits::Carrier:
        // Rounding first sends halves away from zero; "%.0f" alone would usually turn 2.5 into 2
        // instead of 3.
        std::snprintf(text, sizeof text, "%.0f", std::round(seconds * kCarrierHz));
        break;
    case TraceUnits::Etu:
        std::snprintf(text, sizeof text, "%.2f", seconds * kCarrierHz / kCarrierPerEtu);
        break;
    }
    return text;
}

RfTrace::RfTrace(const TimeBase& time, TraceOptions options) : mTime(time), mOptions(std::move(options)) {}

std::string RfTrace::Header() const {
    const std::string unit = std::string(" (") + UnitsName(mOptions.units) + ")";
    return Right("start" + unit, kTimeWidth) + " " + Right("end" + unit, kTimeWidth) + " " +
           Right("delay", kDelayWidth) + "  dir  " + Padded("protocol", 9) + "  " +
           Padded("bytes", kBytesColumn) + "  annotation\n";
}

// The filters combine: a frame has to pass the protocol list, the direction and the errors-only
// test, and a filter that is not set lets everything through.
bool RfTrace::Wants(const trf::RfFrame& frame) const {
    if (!mOptions.protocols.empty() && std::find(mOptions.protocols.begin(), mOptions.protocols.end(),
                                                 frame.protocol) == mOptions.protocols.end())
        return false;
    if (mOptions.direction && frame.direction != *mOptions.direction) return false;
    return !mOptions.errorsOnly || !frame.errors.empty();
}

std::string RfTrace::Colour(const char* code, const std::string& text) const {
    // Empty text stays empty instead of becoming a pair of bare escape codes.
    if (!mOptions.colour || text.empty()) return text;
    return std::string("\x1b[") + code + "m" + text + "\x1b[0m";
}

// The bytes over the air, the CRC's in brackets where they are in the data
// ("!" after them when wrong), the last byte's bits when it is not whole.
std::string RfTrace::BytesText(const trf::RfFrame& frame) const {
    if (frame.bytes.empty()) return "(none)";
    // The last two bytes are split off only when the CRC was checked and at least one data byte
    // remains. Four bytes with a good CRC show two plain and two in brackets; a frame of one or
    // two bytes is shown plain, without brackets or "!".
    const bool crcInBytes =
        (frame.crc == rf::CrcStatus::Ok || frame.crc == rf::CrcStatus::Bad) && frame.bytes.size() > 2;
    const std::size_t dataEnd = crcInBytes ? frame.bytes.size() - 2 : frame.bytes.size();
    std::string text =
        rf::HexBytes(std::vector<U8>(frame.bytes.begin(), frame.bytes.begin() + static_cast<long>(dataEnd)));
    if (crcInBytes) {
        text += " [" +
                rf::HexBytes(
                    std::vector<U8>(frame.bytes.begin() + static_cast<long>(dataEnd), frame.bytes.end())) +
                "]";
        if (frame.crc == rf::CrcStatus::Bad) text += "!";
    }
    if (frame.lastBits != 8) text += " (" + std::to_string(frame.lastBits) + " bits)";
    return text;
}

std::string RfTrace::Row(const trf::RfFrame& frame) {
    std::string delay = "";
    if (frame.delay)
        delay = (frame.delay->measured ? "" : "\u2264") +
                TimeText(mTime.Duration(frame.delay->samples), mOptions.units);
    std::string text = Right(TimeText(mTime.Seconds(frame.startSample), mOptions.units), kTimeWidth) + " " +
                       Right(TimeText(mTime.Seconds(frame.endSample), mOptions.units), kTimeWidth) + " " +
                       // "≤" is three bytes that take one column.
                       Right(delay, kDelayWidth + (frame.delay && !frame.delay->measured ? 2 : 0)) + "  ";
    const bool event = frame.kind == trf::RfFrameKind::Event;
    const char* arrowColour = event ? kEvent : frame.direction == rf::Direction::Tx ? kSent : kReceived;
    // The escape codes add bytes but no columns, so the spacing after the arrow is written out,
    // not computed by padding.
    text += Colour(arrowColour, event ? "*" : Arrow(frame.direction)) + "    ";
    text += Padded(rf::ProtocolName(frame.protocol), 9) + "  ";
    text += Padded(event ? "(event)" : BytesText(frame), kBytesColumn) + "  ";
    text += frame.summary;
    if (!frame.errors.empty()) text += "  " + Colour(kError, "[error: " + ErrorList(frame) + "]");
    text += "\n";
    if (frame.tag) {
        // A new UID starts with an empty type here, so its first non-empty type prints the line.
        // It prints again only when the type differs from the last one shown, and a tag whose type
        // is still empty prints nothing.
        std::string& shown = mTags[frame.tag->uid];
        if (shown != frame.tag->type) {
            shown = frame.tag->type;
            text += kFieldIndent + Colour(kTag, "tag: " + frame.tag->type + ", UID " + frame.tag->uid) + "\n";
        }
    }
    // The tag line is already in the text, so it shows even when the fields are turned off.
    if (!mOptions.fields) return text;
    std::string lines;
    for (const rf::Field& field : frame.fields)
        lines += kFieldIndent + field.name + ": " + field.value + "\n";
    if (!frame.bytes.empty())
        lines += std::string(kFieldIndent) + "crc: " + rf::CrcStatusName(frame.crc) + "\n";
    if (frame.irqLatency)
        lines += std::string(kFieldIndent) +
                 "irq latency: " + TimeText(mTime.Duration(*frame.irqLatency), mOptions.units) + " " +
                 UnitsName(mOptions.units) + "\n";
    // The final line break is taken off and put back after the reset code, so the dim style ends
    // before the next row begins.
    if (mOptions.colour && !lines.empty()) lines = Colour(kDim, lines.substr(0, lines.size() - 1)) + "\n";
    return text + lines;
}

} // namespace vornak
