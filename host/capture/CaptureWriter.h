// Writes a capture to a file in the format asked for or its extension names.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include <host/Capture.h>

#include "host/capture/CaptureSource.h"
#include "host/capture/SigrokSessionWriter.h"

namespace vornak {

enum class CaptureFileFormat { Vcd, SigrokSession, RawBinary };

// `format` ("vcd", "sr", "bin") when given, else the extension: ".vcd",
// ".sr" or ".bin", in any case; anything else, and standard output ("-")
// without a format, is CaptureError.
CaptureFileFormat CaptureFileFormatOf(const std::string& path, const std::string& format = "");

struct CaptureWriteOptions {
    std::string format; // "vcd", "sr" or "bin"; empty: the extension's
    // Asked between blocks: true drops the file with CommandError
    // (interrupted). None: never.
    std::function<bool()> interrupted;
    U64 stretchSamples = kStretchSamples;   // taken from the source at a time (VCD, raw)
    U64 chunkSamples = kSigrokChunkSamples; // a sigrok session's chunks
    std::time_t made = 0;                   // a session's member times; 0: now
};

// Whole or not at all: a temporary file beside `path`, renamed over it when
// complete, written as the source hands the capture over. The source's
// header is asked for before the file is made, so a source that refuses
// there leaves nothing; whatever it throws later drops the file. A failure
// to write is CommandError (a write failure) naming the file and the reason.
// Standard output and other places that cannot be staged are written as the
// capture comes, but for a sigrok session: its archive is made in memory
// and written at the end.
void WriteCaptureFile(CaptureSource& source, const std::string& path, const CaptureWriteOptions& options);
void WriteCaptureFile(const sdkhost::Capture& capture, const std::string& path,
                      const std::function<bool()>& interrupted = nullptr, const std::string& format = "");

} // namespace vornak
