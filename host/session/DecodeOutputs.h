// The walks that write the outputs of a decode from the plug-in's results:
// the export (transcript or CSV), the bubble texts and the tabular texts.
// Each tells the frames it walked, and answers false when Ctrl-C cut it short.
#pragma once

#include <optional>
#include <string>

#include <host/AnalyzerHost.h>

#include "host/io/OutputFile.h"
#include "host/io/StopToken.h"
#include "host/session/DecodePlan.h"

namespace vornak {

// What every walk is given: the run's analyzer, how to write, Ctrl-C, and
// whether it shows a progress bar of its own (only one after another).
struct WalkContext {
    sdkhost::AnalyzerHost& host;
    const OutputOptions& options;
    const StopToken& stop;
    bool bars = false;
    // Following the worker, the transcript, the CSV, the bubbles and the
    // tabular text are written in stretches on this many threads (0: as
    // suit the machine), of at least `stretchFrames` frames (0: the
    // default); 1, or not following: by one walk, the plain way.
    unsigned threads = 1;
    U64 stretchFrames = 0;
};

// Once the capture is handed over (which sets its own trigger) and before
// the outputs are written: a trigger sample given on the command line
// replaces the capture's (refused input past its end, from 0 to its length).
void ApplyTrigger(sdkhost::AnalyzerHost& host, const std::optional<U64>& trigger);

// The export into `out`: through the plug-in, or with the same walk by the
// host for exact times, some packets or a reader of standard output who
// follows it line by line (`lineByLine`).
bool WriteExportWalk(const WalkContext& walk, OutputFile& out, bool lineByLine, U64& walked);
bool WriteBubbles(const WalkContext& walk, OutputFile& out, U64& walked);
bool WriteTabular(const WalkContext& walk, OutputFile& out, U64& walked);

} // namespace vornak
