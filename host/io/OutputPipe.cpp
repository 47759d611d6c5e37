/*
 * Gives the write end of a pipe a path under /proc and reads the other end on a thread, which cuts
 * the bytes into whole lines for the callback. Reading ends at end of file, and that comes only
 * once each write end is closed, ours included, so Join closes mWrite before it waits. A failure
 * on the thread is kept in mError, and Close throws it again on the caller's thread after the
 * join.
 */
#include "host/io/OutputPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/io/Errors.h"

namespace vornak {

namespace {

constexpr std::size_t kBlock = std::size_t{64} << 10;
// A text without line feeds is still handed on, in pieces this long.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

std::string DescriptorName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

} // namespace

bool OutputPipe::Available() { return access("/proc/self/fd", X_OK) == 0; }

OutputPipe::OutputPipe(Lines lines) : mLines(std::move(lines)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) WriteFailure("cannot make a pipe", errno);
    mRead = ends[0];
    mWrite = ends[1];
    mPath = DescriptorName(mWrite);
    mThread = std::thread([this] { Read(); });
}

OutputPipe::~OutputPipe() { Join(); }

void OutputPipe::Read() {
    std::string pending;
    char block[kBlock];
    for (;;) {
        const ssize_t n = read(mRead, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        try {
            if (n < 0) WriteFailure("cannot read the export's pipe", errno);
            if (n == 0) {
                if (!pending.empty()) mLines(pending.data(), pending.size());
                break;
            }
            pending.append(block, static_cast<std::size_t>(n));
            // All up to the last line feed goes out in one call: with "ab\ncd\nef" pending, end is
            // 5, six bytes are handed on and "ef" waits for more.
            std::size_t end = pending.rfind('\n');
            if (end == std::string::npos) {
                if (pending.size() < kLongestLine) continue;
                end = pending.size() - 1;
            }
            mLines(pending.data(), end + 1);
            pending.erase(0, end + 1);
        } catch (...) {
            mError = std::current_exception();
            break;
        }
    }
    // With no reader left, the writer's next write fails and it stops.
    close(mRead);
    mRead = -1;
}

// May be called twice, as by Close and then the destructor: the second call finds nothing to close
// or join.
void OutputPipe::Join() {
    if (mWrite >= 0) close(mWrite);
    mWrite = -1;
    if (mThread.joinable()) mThread.join();
}

void OutputPipe::Close() {
    Join();
    // The exchange empties mError, so a second Close does not throw the same failure again.
    if (mError) std::rethrow_exception(std::exchange(mError, nullptr));
}

} // namespace vornak
