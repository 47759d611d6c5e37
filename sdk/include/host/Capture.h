// The host's model of a capture: per line its name, initial level and the
// sorted samples at which it changes.
#pragma once

#include <string>
#include <vector>

#include "../SdkTypes.h"

namespace sdkhost {

struct CaptureLine {
    std::string name;
    BitState initial = BIT_LOW;
    // Strictly ascending, each in 1 .. sampleCount-1: the level changes
    // between sample s-1 and sample s.
    std::vector<U64> transitions;
};

struct Capture {
    std::string format; // "vcd", "sr", "bin", "csv", "simulation"
    std::string source; // file name, for messages
    U32 sampleRate = 0; // Hz
    U64 sampleCount = 0;
    U64 triggerSample = 0;
    std::vector<CaptureLine> lines;
    std::vector<std::string> warnings;
};

// The SDK channel of capture line `index`.
inline Channel CaptureChannel(U32 index) { return Channel(0, index, DIGITAL_CHANNEL); }

} // namespace sdkhost
