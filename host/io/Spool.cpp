/*
 * Copies an input stream block by block into a temporary file whose name is already removed, then
 * rewinds it for a reader that seeks. The constructor does all the copying, and mSize grows only
 * when a whole block is stored. Its failure paths close mFd themselves, since no destructor runs
 * for an object whose constructor throws.
 */
#include "host/io/Spool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/io/Text.h"

namespace vornak {

namespace {

constexpr std::size_t kBlock = std::size_t{4} << 20;

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

} // namespace

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

Spool::Spool(InputFile& file, U64 limit) {
    const std::string folder = TemporaryFolder();
    // mkstemp replaces the X's in this very string, so it must be writable, and unlink then gets
    // the real name.
    std::string name = folder + "/vornak-spool.XXXXXX";
    // mkstemp makes the file 0600; it loses its name at once.
    mFd = ::mkstemp(name.data());
    if (mFd < 0)
        InputError(file.Name(), "",
                   "cannot make a temporary file in " + folder + " to read it from: " + std::strerror(errno) +
                       " (set TMPDIR to a folder that can take it, or give the file by name)");
    ::unlink(name.c_str());
    std::vector<U8> block(kBlock);
    for (std::size_t got; (got = file.Read(block.data(), block.size())) != 0;) {
        // Tested before the block is written, so the file does not grow past the limit; a stream
        // of exactly limit bytes still fits.
        if (limit != 0 && mSize + got > limit) {
            ::close(mFd);
            mFd = -1;
            InputError(file.Name(), "",
                       "a sigrok session read from a stream is kept in " + folder +
                           " first (its directory is at its end), up to the memory budget of " +
                           SizeText(limit) +
                           "; this one is larger (give it by name, or a larger --max-memory)");
        }
        // write may take less than it is given, so done advances by what was taken until the block
        // is finished.
        for (std::size_t done = 0; done < got;) {
            const ssize_t put = ::write(mFd, block.data() + done, got - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // errno is kept before close can change it. A write that takes nothing yet reports
                // no error is told as a full disk.
                const int error = put < 0 ? errno : ENOSPC;
                ::close(mFd);
                mFd = -1;
                const std::string why = NoRoom(error)
                                            ? "no space left in " + folder
                                            : "cannot write to " + folder + ": " + std::strerror(error);
                InputError(
                    file.Name(), "",
                    why + " to keep the session in after " + SizeText(mSize + done) +
                        " (it is read from a stream; set TMPDIR to a folder with room, or give it by name)");
            }
            done += static_cast<std::size_t>(put);
        }
        mSize += got;
    }
    ::lseek(mFd, 0, SEEK_SET);
}

Spool::~Spool() {
    if (mFd >= 0) ::close(mFd);
}

} // namespace vornak
