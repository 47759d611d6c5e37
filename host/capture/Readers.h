// The readers of each capture format, behind ReadCapture.
#pragma once

#include <memory>

#include <host/Capture.h>

#include "host/capture/CaptureReader.h"
#include "host/io/InputFile.h"

namespace vornak {

std::shared_ptr<sdkhost::Capture> ReadVcd(InputFile& file, const ReadOptions& options);
// The same into a capture made already; with a feed, a VCD whose time unit
// is its sample period is handed over as it is read.
void ReadVcd(InputFile& file, const ReadOptions& options, sdkhost::Capture& capture);
std::shared_ptr<sdkhost::Capture> ReadCsv(InputFile& file, const ReadOptions& options);
// A regular file of at least four pieces is read in pieces of `pieceBytes`
// (0: 16 MiB) on `threads` threads (0: one per core).
std::shared_ptr<sdkhost::Capture> ReadRawBinary(InputFile& file, const ReadOptions& options,
                                                unsigned threads = 0, U64 pieceBytes = 0);
// The same into a capture made already, through its feed when it has one.
void ReadRawBinary(InputFile& file, const ReadOptions& options, sdkhost::Capture& capture,
                   unsigned threads = 0, U64 pieceBytes = 0);
// threads: how many chunks are decompressed at once; 0 = one per core.
std::shared_ptr<sdkhost::Capture> ReadSigrokSession(InputFile& file, const ReadOptions& options,
                                                    unsigned threads = 0);
void ReadSigrokSession(InputFile& file, const ReadOptions& options, sdkhost::Capture& capture,
                       unsigned threads = 0);

} // namespace vornak
