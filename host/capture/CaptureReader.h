// Turns a capture file (VCD, sigrok session, raw binary or CSV) into the
// host's capture model, reading it once as a stream.
#pragma once

#include <memory>
#include <string>

#include <SdkTypes.h>
#include <host/Capture.h>

namespace vornak {

struct ReadOptions {
    std::string format;        // "" = detect from content and extension, else vcd|sr|bin|csv
    U32 rate = 0;              // --rate HZ, 0 = not given
    U32 unitSize = 1;          // --unitsize for raw binary
    bool showProgress = false; // a "reading" bar on standard error
    // Bytes of transitions the capture may hold at once (0: no limit); also
    // the most a session on standard input or from a pipe is spooled to.
    U64 memoryBudget = 0;
};

// Reads a capture file ("-" = standard input). Throws
// CaptureError with a message naming the file, the line or byte
// offset and the problem; one whose transitions would pass the memory
// budget is refused with what it holds. Memory that runs out is the
// out-of-memory failure, naming the file.
std::shared_ptr<sdkhost::Capture> ReadCapture(const std::string& path, const ReadOptions& options);

// The same into a capture made already; with a feed, raw binary and sigrok
// sessions hand their transitions over as they are read, the other formats
// when they are read whole.
void ReadCaptureInto(const std::string& path, const ReadOptions& options, sdkhost::Capture& capture);

} // namespace vornak
