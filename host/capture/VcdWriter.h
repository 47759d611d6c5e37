// Writes a capture as a Value Change Dump, as waveform viewers and sigrok
// read it: one 1-bit wire per line, named after the line.
#pragma once

#include <ostream>
#include <string>

#include <host/Capture.h>

#include "host/capture/CaptureSource.h"

namespace vornak {

// The VCD time unit for a sample rate. Where the sample period is a whole
// number of femtoseconds the unit is the coarsest power of ten that divides
// it, and every sample is `ticksPerSample` units long. Otherwise sample times
// are rounded to the coarsest power of ten that still gives a sample at least
// 100 units, and the exact rate is left to the header comment.
struct VcdTimescale {
    U64 unitFs = 1;
    U64 ticksPerSample = 0; // 0: not a whole number of units
    U32 sampleRate = 0;

    std::string Text() const; // "100 ns"
    U64 TimeOf(U64 sample) const;
};
VcdTimescale VcdTimescaleFor(U32 sample_rate);

// Initial levels at time 0, every change at its sample's time, and a last
// timestamp at sample `sampleCount`, so that a reader sees the full length.
// Takes the source `stretchSamples` samples at a time.
void WriteVcd(CaptureSource& source, std::ostream& out, U64 stretchSamples = kStretchSamples);
void WriteVcd(const sdkhost::Capture& capture, std::ostream& out);

} // namespace vornak
