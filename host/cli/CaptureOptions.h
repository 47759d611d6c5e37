// --format, --rate and --unitsize: how a capture file is read.
#pragma once

#include <CLI/CLI.hpp>

#include "host/capture/CaptureReader.h"

namespace vornak {

void AddReadOptions(CLI::App& command, ReadOptions& options);

} // namespace vornak
