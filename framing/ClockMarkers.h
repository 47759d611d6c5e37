// Which marker the worker draws on a sampling clock edge.
#pragma once

#include <AnalyzerResults.h>
#include <SdkTypes.h>

namespace framing {

// Rows: clock idle level (low, high); columns: sampling edge (leading,
// trailing). Idle low and sampling on the leading edge means a rising edge.
constexpr AnalyzerResults::MarkerType ClockMarkers[2][2] = {
    {AnalyzerResults::UpArrow, AnalyzerResults::DownArrow},
    {AnalyzerResults::DownArrow, AnalyzerResults::UpArrow},
};

// A stored settings string may carry any 32-bit value in these fields; only
// the interfaces' values 0 and 1 index the table, anything else counts as 1.
inline AnalyzerResults::MarkerType ClockMarkerFor(BitState idle, AnalyzerEnums::Edge edge) {
    const int row = idle == BIT_LOW ? 0 : 1;
    const int column = edge == AnalyzerEnums::LeadingEdge ? 0 : 1;
    return ClockMarkers[row][column];
}

} // namespace framing
