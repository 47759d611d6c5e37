// Writes a capture to a file in the format its extension names.
#pragma once

#include <string>

#include <host/Capture.h>

namespace vornak {

enum class CaptureFileFormat { Vcd, SigrokSession };

// ".vcd" or ".sr", in any case; anything else is CommandError(kExitBadInput).
CaptureFileFormat CaptureFileFormatOf(const std::string& path);

// Whole or not at all: a temporary file beside `path`, renamed over it when
// complete. A failure to write is CommandError(kExitWriteFailure) naming the
// file and the reason.
void WriteCaptureFile(const sdkhost::Capture& capture, const std::string& path);

} // namespace vornak
