#include "host/io/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/io/Errors.h"

namespace vornak {

namespace {

bool IsStandardStream(const std::string& path) { return path == "-"; }

std::string Reason(int error) { return std::strerror(error); }

} // namespace

OutputFile::OutputFile(const std::string& path) : mPath(path) {
    if (IsStandardStream(path)) {
        mFd = STDOUT_FILENO;
        return;
    }
    // A device or pipe is written in place: renaming over it would replace
    // the node itself.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        mFd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (mFd < 0) WriteFailure("cannot write " + path + ": " + Reason(errno));
        mOwnsFd = true;
        return;
    }
    // O_EXCL with a name of our own, so a stale or foreign file is never
    // reused; 0666 lets the umask decide, as for any new file.
    for (unsigned attempt = 0; mFd < 0; ++attempt) {
        mTemporary = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(attempt);
        mFd = open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mFd < 0 && (errno != EEXIST || attempt > 100)) {
            const int error = errno;
            mTemporary.clear();
            WriteFailure("cannot write " + path + ": " + Reason(error));
        }
    }
    mOwnsFd = true;
}

OutputFile::~OutputFile() {
    if (mOwnsFd && mFd >= 0) close(mFd);
    if (!mTemporary.empty() && !mCommitted) unlink(mTemporary.c_str());
}

void OutputFile::Fail(const std::string& what, int error) {
    WriteFailure(what + " " + (IsStandardStream(mPath) ? std::string("standard output") : mPath), error);
}

void OutputFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(mFd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void OutputFile::Commit() {
    if (mOwnsFd) {
        const int fd = mFd;
        mFd = -1;
        if (close(fd) != 0) Fail("cannot write", errno);
    }
    if (!mTemporary.empty() && rename(mTemporary.c_str(), mPath.c_str()) != 0) Fail("cannot replace", errno);
    mCommitted = true;
}

void RefuseSameFile(const std::string& output, const std::string& other, const char* what) {
    if (IsStandardStream(output) || IsStandardStream(other)) return;
    std::error_code ignored;
    const auto a = std::filesystem::weakly_canonical(output, ignored);
    const auto b = std::filesystem::weakly_canonical(other, ignored);
    struct stat sa {};
    struct stat sb {};
    const bool sameInode = stat(output.c_str(), &sa) == 0 && stat(other.c_str(), &sb) == 0 &&
                           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (sameInode || (!a.empty() && a == b))
        BadInput("refusing to write " + output + ": it is the same file as the " + what);
}

} // namespace vornak
