// The numbers of a run: frames, packets and error frames, counted as the
// worker goes, so that the frames need not be kept.
#pragma once

#include <optional>

#include <AnalyzerResults.h>

#include "host/io/OutputFile.h"
#include "host/session/Packets.h"

namespace vornak {

// Counts the frames (those of `packets` only, with it) as they come, then
// writes the three numbers; `walked` tells the frames it read.
bool WriteSummary(AnalyzerResults& results, OutputFile& out, const std::optional<PacketRange>& packets,
                  U64& walked);

} // namespace vornak
