/*
 * Lends the fuzz targets an in-memory file that readers can open by path, and judges what a reader
 * makes of it. A target fills the file, then passes its reading code to ReadOrRefuse, which
 * returns a checked capture, or null for a proper refusal. A broken promise aborts the process, so
 * the fuzzer keeps the input.
 */
#include "support/FuzzSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/cli/ExitStatus.h"
#include "host/io/Errors.h"

namespace fuzzsupport {

void Broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "broken promise: %s (%s:%d)\n", what, file, line);
    std::abort();
}

MemoryFile::MemoryFile() : mFd(memfd_create("fuzz-input", MFD_CLOEXEC)) {
    FUZZ_REQUIRE(mFd >= 0);
    // The path names this process's own descriptor, so it works only here and while the object
    // lives.
    mPath = "/proc/self/fd/" + std::to_string(mFd);
}

MemoryFile::~MemoryFile() { close(mFd); }

void MemoryFile::Fill(const std::uint8_t* data, std::size_t size) {
    // Targets refill one static file; without this, 10 bytes written after 100 would keep 90 old
    // ones.
    FUZZ_REQUIRE(ftruncate(mFd, 0) == 0);
    std::size_t done = 0;
    while (done < size) {
        // A write may be partial, so the loop resumes at `done`; size 0 leaves the file empty.
        const ssize_t n = pwrite(mFd, data + done, size - done, static_cast<off_t>(done));
        FUZZ_REQUIRE(n > 0);
        done += static_cast<std::size_t>(n);
    }
}

void MemoryFile::Fill(const std::string& bytes) {
    Fill(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string MemoryFile::Contents() const {
    std::string bytes;
    char block[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = pread(mFd, block, sizeof block, at);
        FUZZ_REQUIRE(n >= 0);
        if (n == 0) return bytes;
        bytes.append(block, static_cast<std::size_t>(n));
        at += n;
    }
}

void CheckCapture(const sdkhost::Capture& capture) {
    FUZZ_REQUIRE(capture.sampleRate > 0);
    FUZZ_REQUIRE(capture.sampleCount > 0);
    FUZZ_REQUIRE(!capture.lines.empty());
    FUZZ_REQUIRE(capture.triggerSample < capture.sampleCount);
    for (const sdkhost::CaptureLine& line : capture.lines) {
        FUZZ_REQUIRE(line.initial == BIT_LOW || line.initial == BIT_HIGH);
        // Starting at 0 also rules out a change at sample 0, whose level is `initial`. With 10
        // samples, {3, 9} passes; {0}, {3, 3} and {10} fail.
        U64 previous = 0;
        for (U64 t : line.transitions) {
            FUZZ_REQUIRE(t > previous);
            FUZZ_REQUIRE(t < capture.sampleCount);
            previous = t;
        }
    }
}

// Leaves `format` and `source` out of the comparison.
bool SameCapture(const sdkhost::Capture& a, const sdkhost::Capture& b) {
    if (a.sampleRate != b.sampleRate || a.sampleCount != b.sampleCount ||
        a.triggerSample != b.triggerSample || a.lines.size() != b.lines.size())
        return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const sdkhost::CaptureLine& x = a.lines[i];
        const sdkhost::CaptureLine& y = b.lines[i];
        if (x.name != y.name || x.initial != y.initial || x.transitions != y.transitions) return false;
    }
    return true;
}

std::shared_ptr<sdkhost::Capture>
ReadOrRefuse(const std::function<std::shared_ptr<sdkhost::Capture>()>& read) {
    try {
        std::shared_ptr<sdkhost::Capture> capture = read();
        // Null is kept for refusals, so a reader may not return it itself.
        FUZZ_REQUIRE(capture != nullptr);
        CheckCapture(*capture);
        return capture;
    } catch (const vornak::CommandError& e) {
        FUZZ_REQUIRE(vornak::ExitStatusOf(e) == vornak::kExitBadInput);
        FUZZ_REQUIRE(e.what()[0] != '\0');
        return nullptr;
    }
}

} // namespace fuzzsupport
