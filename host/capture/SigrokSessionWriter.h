// Writes a capture as a sigrok session file (.sr): a zip holding "version",
// "metadata" and the samples in chunks "logic-1-1", "logic-1-2", ..., one
// byte per sample with line i in bit i.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include <host/Capture.h>

#include "host/capture/CaptureSource.h"
#include "host/capture/ZipWriter.h"

namespace vornak {

// Samples per data chunk, as sigrok itself splits them.
constexpr U64 kSigrokChunkSamples = 4 * 1024 * 1024;

// Throws CaptureError for more lines than one byte a sample holds.
void CheckSigrokLines(const sdkhost::Capture& header);

// The session into `target`, in chunks of `chunkSamples` samples (a device
// streaming live writes small ones); each chunk is taken from the source
// only when the archive reads it. Every member carries the time `made`.
// `interrupted`, when given, is asked before each chunk: true stops with
// CommandError (interrupted). Throws what CheckSigrokLines and the source
// throw, CommandError (a write failure) when the archive cannot be made.
void WriteSigrokSession(CaptureSource& source, ZipTarget& target, U64 chunkSamples, std::time_t made,
                        const std::function<bool()>& interrupted = nullptr);

// The session file's bytes of a whole capture, made now.
std::string SigrokSession(const sdkhost::Capture& capture, U64 chunkSamples = kSigrokChunkSamples);

// "10 MHz", "250 kHz", "12345 Hz": the form sigrok's own files carry.
std::string SigrokSampleRate(U32 sample_rate);

} // namespace vornak
