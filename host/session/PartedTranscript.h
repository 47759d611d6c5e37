// The transcript written in stretches on several threads at once
// (PartedWalk), joined in order into the bytes one walk writes: each
// stretch's first transaction line is held back and given, at the join, its
// interval from the stretch before.
#pragma once

#include <optional>

#include <AnalyzerResults.h>

#include "host/io/OutputFile.h"
#include "host/io/StopToken.h"
#include "host/session/Packets.h"
#include "results/TranscriptWriter.h"

namespace vornak {

struct PartedTranscriptOptions {
    TranscriptClock clock;
    std::optional<PacketRange> packets; // only the transactions of these packets
    unsigned threads = 0;               // 0: as suit the machine
    U64 stretchFrames = 0;              // 0: the default
};

// Writes the whole transcript of `results` into `out`; false when Ctrl-C cut
// it short (the text then ends on a whole line). `walked` tells the frames
// it walked.
bool WritePartedTranscript(const AnalyzerResults& results, OutputFile& out,
                           const PartedTranscriptOptions& options, const StopToken& stop, U64& walked);

} // namespace vornak
