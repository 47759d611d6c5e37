// Writes a capture to a file in the format its extension names.
#pragma once

#include <functional>
#include <string>

#include <host/Capture.h>

namespace vornak {

enum class CaptureFileFormat { Vcd, SigrokSession };

// ".vcd" or ".sr", in any case; anything else is CaptureError.
CaptureFileFormat CaptureFileFormatOf(const std::string& path);

// Whole or not at all: a temporary file beside `path`, renamed over it when
// complete. A failure to write is CommandError (a write failure) naming the
// file and the reason. `interrupted`, when given, is asked between blocks:
// true drops the file with CommandError (interrupted).
void WriteCaptureFile(const sdkhost::Capture& capture, const std::string& path,
                      const std::function<bool()>& interrupted = nullptr);

} // namespace vornak
