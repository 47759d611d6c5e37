// Raw binary samples, as logic analyzers stream them: one unit of 1 to 8
// bytes per sample, bit i of the unit (little-endian) the level of capture
// line i; the format `vornak decode --format bin` reads.
#pragma once

#include <ostream>

#include <host/Capture.h>

#include "host/capture/CaptureSource.h"

namespace vornak {

// Bytes per sample for the capture's lines (at least 1); CaptureError past 64 lines.
unsigned RawUnitSize(const sdkhost::Capture& capture);

// Takes the source `stretchSamples` samples at a time.
void WriteRawSamples(CaptureSource& source, std::ostream& out, U64 stretchSamples = kStretchSamples);
void WriteRawSamples(const sdkhost::Capture& capture, std::ostream& out);

} // namespace vornak
