// What a capture's edges cost the decoding, told rather than left silent:
// a capture that starts inside an enable window (its words are skipped), one
// that ends inside a word (the word is not emitted), and a run that found no
// word at all, with the likely causes.
#pragma once

#include <string>
#include <vector>

#include <AnalyzerResults.h>
#include <host/AnalyzerHost.h>
#include <host/Capture.h>

#include "diagnostics/BusRules.h"

namespace vornak {

// The lines and mode that the confirmed settings give.
struct SpiShape {
    int clock = -1;  // capture line, -1 unassigned
    int enable = -1; // capture line, -1 unassigned
    int mosi = -1;   // capture line, -1 unassigned
    int miso = -1;   // capture line, -1 unassigned
    bool enableActiveHigh = false;
    BitState clockIdle = BIT_LOW;
    bool sampleOnTrailing = true; // CPHA 1
    unsigned bits = 8;
};

SpiShape ShapeOf(sdkhost::AnalyzerHost& host);
// The same for the bus checks of the diagnostics.
diag::BusShape BusShapeOf(const SpiShape& shape);

// Notes on the capture alone: where it starts inside a window and where it
// ends inside a word ("the capture starts inside an enable window (samples
// 0-412): its words are not decoded").
// Where the decoding starts and ends, when --from or --to chose it.
struct DecodedPart {
    U64 first = 0;
    bool fromGiven = false, toGiven = false;
};
std::vector<std::string> EdgeNotes(const sdkhost::Capture& capture, const SpiShape& shape,
                                   const DecodedPart& part = DecodedPart());

// After a run: a warning when the clock moved but no word came out, naming
// what the capture showed (the SPI mode its lines show) and what to try;
// empty otherwise.
std::string NothingDecodedNote(const sdkhost::Capture& capture, const SpiShape& shape,
                               const AnalyzerResults& results);

} // namespace vornak
