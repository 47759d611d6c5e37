// Machine-readable results: one JSON object per line for every frame or
// marker, in the order the analyzer produced them.
#pragma once

#include <functional>
#include <string>

#include <AnalyzerResults.h>

#include "host/OutputFile.h"

namespace vornak {

// {"index":0,"start":1234,"end":1330,"mosi":1,"miso":0,"flags":2,"packet":0}
// with "packet":null for a frame outside every packet.
void WriteFrameLines(AnalyzerResults& results, OutputFile& out);

// {"sample":1240,"channel":"CLOCK","type":5}; lineName names a marker's
// channel as the settings assign it.
void WriteMarkerLines(const AnalyzerResults& results,
                      const std::function<std::string(const Channel&)>& lineName, OutputFile& out);

} // namespace vornak
