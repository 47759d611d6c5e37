// --format, --rate and --unitsize: how a capture file is read; --workers:
// how it is framed.
#pragma once

#include <CLI/CLI.hpp>

#include "host/capture/CaptureReader.h"
#include "host/session/DecodeSession.h"

namespace vornak {

void AddReadOptions(CLI::App& command, ReadOptions& options);
// --workers (and --part-edges and --stretch-frames, knobs for tests left out
// of the help): how many analyzers frame the capture at once, and how many
// threads write the outputs written in stretches.
void AddFramingOptions(CLI::App& command, FramingOptions& options);

} // namespace vornak
