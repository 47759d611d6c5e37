// --format, --rate and --unitsize: how a capture file is read; --workers:
// how it is framed.
#pragma once

#include <CLI/CLI.hpp>

#include "host/capture/CaptureReader.h"
#include "host/session/DecodeSession.h"

namespace vornak {

void AddReadOptions(CLI::App& command, ReadOptions& options);
// --workers (and --part-edges, a knob for tests left out of the help): how
// many analyzers frame the capture at once.
void AddFramingOptions(CLI::App& command, FramingOptions& options);

} // namespace vornak
