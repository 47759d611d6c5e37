// Writes a capture to a file in the format asked for or its extension names.
#pragma once

#include <functional>
#include <string>

#include <host/Capture.h>

namespace vornak {

enum class CaptureFileFormat { Vcd, SigrokSession, RawBinary };

// `format` ("vcd", "sr", "bin") when given, else the extension: ".vcd",
// ".sr" or ".bin", in any case; anything else, and standard output ("-")
// without a format, is CaptureError.
CaptureFileFormat CaptureFileFormatOf(const std::string& path, const std::string& format = "");

// Whole or not at all: a temporary file beside `path`, renamed over it when
// complete. A failure to write is CommandError (a write failure) naming the
// file and the reason. `interrupted`, when given, is asked between blocks:
// true drops the file with CommandError (interrupted).
void WriteCaptureFile(const sdkhost::Capture& capture, const std::string& path,
                      const std::function<bool()>& interrupted = nullptr, const std::string& format = "");

} // namespace vornak
