// Writes a capture as a sigrok session file (.sr): a zip holding "version",
// "metadata" and the samples in chunks "logic-1-1", "logic-1-2", ..., one
// byte per sample with line i in bit i.
#pragma once

#include <string>

#include <host/Capture.h>

namespace vornak {

// Samples per data chunk, as sigrok itself splits them.
constexpr U64 kSigrokChunkSamples = 4 * 1024 * 1024;

// The session file's bytes, in chunks of `chunkSamples` samples (a device
// streaming live writes small ones). Throws CaptureError for more lines than
// one byte holds, CommandError (a write failure) when the archive cannot be
// made.
std::string SigrokSession(const sdkhost::Capture& capture, U64 chunkSamples = kSigrokChunkSamples);

// "10 MHz", "250 kHz", "12345 Hz": the form sigrok's own files carry.
std::string SigrokSampleRate(U32 sample_rate);

} // namespace vornak
