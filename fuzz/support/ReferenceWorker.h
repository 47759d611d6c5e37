// The SPI word framing written down plainly, step for step as the design
// gives it, over plain vectors of transitions: no galloping, no SDK. The
// worker harness holds the real worker, its channel data and its results
// store to what this one finds.
#pragma once

#include <vector>

#include <host/Capture.h>

namespace fuzzsupport {

struct ReferenceSettings {
    // Capture line of each SPI line; -1 for an unassigned one (never the clock).
    int mosi = 0, miso = 1, clock = 2, enable = 3;
    U32 bits = 8;
    bool lsbFirst = false;
    BitState cpol = BIT_LOW;
    bool leadingEdge = false; // CPHA 0
    BitState enableActive = BIT_LOW;
};

struct ReferenceFrame {
    U64 start, end, mosi, miso;
    U8 flags;
    U64 packet; // all ones: in no packet
    bool operator==(const ReferenceFrame& o) const {
        return start == o.start && end == o.end && mosi == o.mosi && miso == o.miso && flags == o.flags &&
               packet == o.packet;
    }
};

struct ReferenceRun {
    std::vector<ReferenceFrame> frames;
    std::vector<U64> clockMarkers; // sampling edges of the emitted words, in order
};

ReferenceRun RunReferenceWorker(const sdkhost::Capture& capture, const ReferenceSettings& settings);

} // namespace fuzzsupport
