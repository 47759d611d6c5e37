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

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

bool IsStandardStream(const std::string& path) { return path == "-"; }

bool IsSpecialFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// A fresh file of a name nobody else holds (O_EXCL), open for writing;
// 0666 leaves the mode to the umask, as for any new file. `shown` names
// what a failure is about.
int ReserveFile(const std::string& stem, const std::string& shown, std::string& path) {
    for (unsigned attempt = 0;; ++attempt) {
        path = stem + std::to_string(getpid()) + "." + std::to_string(attempt);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST || attempt > 100) {
            const int error = errno;
            path.clear();
            WriteFailure("cannot write " + shown, error);
        }
    }
}

std::string StagingStem(const std::string& target) {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return (folder / ("." + path.filename().string() + ".part.")).string();
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            WriteFailure("cannot write " + name, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void CopyToStdout(const std::string& path) {
    const std::string name = "standard output";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) WriteFailure("cannot write " + name, errno);
    char buffer[kBufferSize];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            close(fd);
            if (n < 0) WriteFailure("cannot write " + name, error);
            return;
        }
        try {
            WriteAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(n), name);
        } catch (...) {
            close(fd);
            throw;
        }
    }
}

} // namespace

OutputFile::OutputFile(const std::string& path) : mPath(path), mName(path) {
    if (IsStandardStream(path)) {
        mName = "standard output";
        mToStdout = true;
        mFd = STDOUT_FILENO;
        return;
    }
    // A device or pipe is written in place: renaming over it would replace
    // the node itself.
    if (IsSpecialFile(path)) {
        mFd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (mFd < 0) WriteFailure("cannot write " + path, errno);
        mOwnsFd = true;
        return;
    }
    mFd = ReserveFile(StagingStem(path), path, mStaging);
    mOwnsFd = true;
}

OutputFile::~OutputFile() {
    if (mOwnsFd && mFd >= 0) close(mFd);
    // Standard output's staging file goes in any case, once copied or not.
    if (!mStaging.empty() && (!mCommitted || mToStdout)) unlink(mStaging.c_str());
}

void OutputFile::Fail(const std::string& what, int error) const { WriteFailure(what + " " + mName, error); }

void OutputFile::Flush() {
    if (mBuffer.empty()) return;
    // Emptied whatever happens, so a later flush never writes twice; the
    // buffer keeps its room for the next lines.
    try {
        WriteAll(mFd, mBuffer.data(), mBuffer.size(), mName);
    } catch (...) {
        mBuffer.clear();
        throw;
    }
    mBuffer.clear();
}

void OutputFile::Write(const char* data, std::size_t size) {
    mBuffer.append(data, size);
    if (mBuffer.size() >= kBufferSize) Flush();
}

void OutputFile::CloseOwnFile() {
    if (!mOwnsFd) return;
    const int fd = mFd;
    mFd = -1;
    mOwnsFd = false;
    if (close(fd) != 0) Fail("cannot write", errno);
}

const std::string& OutputFile::WritePath() {
    if (!mWritePath.empty()) return mWritePath;
    Flush();
    if (mToStdout) {
        const std::string folder = std::filesystem::temp_directory_path().string();
        const int fd = ReserveFile(folder + "/vornak-output.", "a temporary file in " + folder, mStaging);
        close(fd);
        mWritePath = mStaging;
    } else if (mStaging.empty()) {
        CloseOwnFile(); // a device: its writer opens it itself
        mWritePath = mPath;
    } else {
        CloseOwnFile();
        mWritePath = mStaging;
    }
    return mWritePath;
}

void OutputFile::Commit() {
    Flush();
    CloseOwnFile();
    if (mToStdout) {
        if (!mStaging.empty()) CopyToStdout(mStaging);
    } else if (!mStaging.empty() && rename(mStaging.c_str(), mPath.c_str()) != 0) {
        Fail("cannot replace", errno);
    }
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

void RefuseClashes(const std::vector<NamedOutput>& outputs, const std::string& inputPath) {
    int toStdout = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& mine = *outputs[i].path;
        if (mine.empty()) continue;
        RefuseSameFile(mine, inputPath, "input capture");
        for (std::size_t j = 0; j < i; ++j)
            if (!outputs[j].path->empty()) RefuseSameFile(mine, *outputs[j].path, outputs[j].what);
        if (mine == "-") ++toStdout;
    }
    if (toStdout > 1) BadInput("only one output can go to standard output (\"-\")");
}

} // namespace vornak
