// The checks on the bus rather than the traffic, from the capture's lines
// themselves: the SPI mode the firmware drives (the clock's idle level and
// the edge data changes on), lines assigned the wrong way round, a sample
// rate too low for the clock, no enable line where accesses cannot be told
// apart, and whether the traffic is a TRF7970A's at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <AnalyzerResults.h>
#include <host/Capture.h>

#include "diagnostics/Checker.h"
#include "diagnostics/Finding.h"
#include "diagnostics/Rules.h"

namespace diag {

// The rows of the bus checks (their check function is null: they run in
// CheckBus, on the lines).
const std::vector<Rule>& BusRules();

// The lines and the mode the decoding used.
struct BusShape {
    int mosi = -1, miso = -1, clock = -1, enable = -1; // capture lines, -1 unassigned
    bool clockIdleHigh = false;                        // CPOL 1
    bool sampleOnTrailing = true;                      // CPHA 1
    bool enableActiveHigh = false;
    unsigned bits = 8;
};

// The start of a capture's lines that the checks read (BusLines makes it):
// each line's name, first level and changes, by capture line.
struct StartLine {
    std::string name;
    BitState initial = BIT_LOW;
    std::vector<U64> changes;
};
using BusStart = std::vector<StartLine>;

// An SPI mode as the capture shows it; each part none where it does not.
struct MeasuredMode {
    std::optional<bool> clockIdleHigh;
    std::optional<bool> changesAfterLeading; // data set on the leading edge: CPHA 1
    U64 firstChange = 0;                     // the first data change that shows the phase
    std::optional<int> Mode() const;         // 0-3 when both are known
};
MeasuredMode MeasureMode(const BusStart& lines, const BusShape& shape);
// The same over the start of a capture held whole.
MeasuredMode MeasureMode(const sdkhost::Capture& capture, const BusShape& shape);

// "mode 1 (clock idle low, data set on the rising edge and sampled on the
// falling one)".
std::string ModeText(int mode);

struct BusInput {
    // The start of the capture's lines (BusLines), and every line's count
    // of changes in the whole capture; null where there are no lines, and
    // only the checks of the traffic's windows and signs are made.
    const BusStart* lines = nullptr;
    std::vector<U64> changes;
    BusShape shape;
    TrafficSigns signs;
    U32 sampleRate = 1;
    U64 trigger = 0;
};

std::vector<Finding> CheckBus(const BusInput& input);

// Whether a bus finding makes the decoded traffic unreliable, so that the
// findings about the traffic are better left out until it is fixed.
bool HidesTraffic(const Finding& finding);

} // namespace diag
