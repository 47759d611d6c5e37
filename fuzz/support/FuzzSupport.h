// What the harnesses share: an in-memory file the readers open by path, the
// promises every capture keeps, and the way a broken promise is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <host/Capture.h>

namespace fuzzsupport {

// Ends the run with the message, so that libFuzzer (or the replay program)
// reports the input that broke a promise.
[[noreturn]] void Broken(const char* what, const char* file, int line);

#define FUZZ_REQUIRE(condition)                                                                              \
    ((condition) ? static_cast<void>(0) : ::fuzzsupport::Broken(#condition, __FILE__, __LINE__))

// A memory-backed file with a path under /proc/self/fd, so that every reader
// (libzip included) opens it as it would open a capture on disk.
class MemoryFile {
  public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Fill(const std::uint8_t* data, std::size_t size);
    void Fill(const std::string& bytes);
    std::string Contents() const;
    const std::string& Path() const { return mPath; }

  private:
    int mFd;
    std::string mPath;
};

// What the SDK's channel data and the worker rely on: a rate, at least one
// sample, transitions strictly ascending inside the capture, a trigger in it.
void CheckCapture(const sdkhost::Capture& capture);

// Same rate, length, trigger and lines (names, levels, transitions).
bool SameCapture(const sdkhost::Capture& a, const sdkhost::Capture& b);

// Runs a reader: a capture it returns must keep CheckCapture's promises; a
// refusal must be a bad-input error with a message. Anything else it throws
// escapes and ends the run. Returns the capture, or null when refused.
std::shared_ptr<sdkhost::Capture>
ReadOrRefuse(const std::function<std::shared_ptr<sdkhost::Capture>()>& read);

} // namespace fuzzsupport
