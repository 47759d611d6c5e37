// The RF conversation as a trace table, as NFC engineers read one: a row a
// frame with its start, end, delay, direction, protocol, bytes (the CRC's
// marked) and annotation, the decoded fields under it, filters, and a
// closing summary (RfSummary).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/session/Conversation.h"

namespace vornak {

// The units of the time columns: seconds, microseconds, carrier periods of
// 13.56 MHz, or elementary time units (128 carrier periods).
enum class TraceUnits { Seconds, Micros, Carrier, Etu };

// "s", "us", "fc", "etu"; ParseUnits gives none for any other text.
const char* UnitsName(TraceUnits units);
std::optional<TraceUnits> ParseUnits(const std::string& text);

struct TraceOptions {
    TraceUnits units = TraceUnits::Seconds;
    std::vector<rf::Protocol> protocols; // only these; all when empty
    std::optional<rf::Direction> direction;
    bool errorsOnly = false;
    bool fields = true;  // the decoded fields under each row
    bool colour = false; // ANSI colours, for a terminal
};

// A time or a duration in the chosen units, as the columns show it: "2.203500000",
// "2203.500", "29870", "233.36".
std::string TimeText(double seconds, TraceUnits units);

class RfTrace {
  public:
    RfTrace(const TimeBase& time, TraceOptions options);

    // The column heads, a line.
    std::string Header() const;
    // Whether the filters let the frame through.
    bool Wants(const trf::RfFrame& frame) const;
    // The frame's row, the lines under it, and a line for a tag it tells of
    // for the first time (or tells more of).
    std::string Row(const trf::RfFrame& frame);

  private:
    std::string Colour(const char* code, const std::string& text) const;
    std::string BytesText(const trf::RfFrame& frame) const;

    TimeBase mTime;
    TraceOptions mOptions;
    std::map<std::string, std::string> mTags; // uid to the type last shown
};

} // namespace vornak
