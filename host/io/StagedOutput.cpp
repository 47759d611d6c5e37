/*
 * Gives a writer a path to fill and makes the result the real output at Commit. A regular target
 * is staged beside itself and renamed over, standard output is staged in the temporary folder and
 * copied out, and a special file is written directly. A TextWriter on that path has to be closed
 * before Commit, because text still in its buffer is not yet in the file.
 */
#include "host/io/StagedOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/io/Errors.h"

namespace vornak {

namespace {

constexpr std::size_t kCopyChunk = 1 << 16;

// A fresh name that nobody else holds, made with O_EXCL; 0666 leaves the
// mode to the umask as for any new file.
std::string ReserveFile(const std::string& stem, const std::string& shownName) {
    // The counter moves on only when the name is taken; any other error, or a name still taken
    // once attempt is past 100, ends in FailToWrite, which does not return.
    for (unsigned attempt = 0;; ++attempt) {
        std::string path = stem + std::to_string(getpid()) + "." + std::to_string(attempt);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The empty file just holds the name; the writer opens it again by path.
            close(fd);
            return path;
        }
        if (errno != EEXIST || attempt > 100) FailToWrite(shownName, errno);
    }
}

// rename cannot cross filesystems, so the staged file goes in the target's own folder. For
// /data/out.txt the stem is /data/.out.txt.part. and the process id and counter follow it.
std::string StagingStem(const std::string& target) {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return (folder / ("." + path.filename().string() + ".part.")).string();
}

// stat follows links, so a link to a device counts as special. A target that does not exist, or
// cannot be looked at, counts as regular and is staged.
bool IsSpecialFile(const std::string& target) {
    struct stat info {};
    return stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Loops because a write to a pipe or terminal may take only part of the data.
void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailToWrite("standard output", errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void CopyToStdout(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailToWrite("standard output", errno);
    char buffer[kCopyChunk];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Kept before close can overwrite errno; it has a meaning only when n is negative.
            const int error = errno;
            close(fd);
            if (n < 0) FailToWrite("standard output", error);
            return;
        }
        try {
            WriteAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(n));
        } catch (...) {
            close(fd);
            throw;
        }
    }
}

} // namespace

void FailToWrite(const std::string& shownName, int error) {
    WriteFailure("cannot write " + shownName, error);
}

StagedOutput::StagedOutput(const std::string& target) : mTarget(target), mShownName(target) {
    if (target == "-") {
        mShownName = "standard output";
        mToStdout = true;
        const std::string folder = std::filesystem::temp_directory_path().string();
        mWritePath = ReserveFile(folder + "/vornak-output.", "a temporary file in " + folder);
        mStaged = true;
    } else if (IsSpecialFile(target)) {
        mWritePath = target;
    } else {
        mWritePath = ReserveFile(StagingStem(target), target);
        mStaged = true;
    }
}

StagedOutput::~StagedOutput() {
    // The copy made for standard output is removed whether or not it was committed. A staged file
    // that was renamed is left alone, as its old name is no longer ours.
    if (mStaged && !(mCommitted && !mToStdout)) unlink(mWritePath.c_str());
}

void StagedOutput::Commit() {
    if (mToStdout) {
        CopyToStdout(mWritePath);
    } else if (mStaged && rename(mWritePath.c_str(), mTarget.c_str()) != 0) {
        FailToWrite(mShownName, errno);
    }
    mCommitted = true;
}

TextWriter::TextWriter(const std::string& path, const std::string& shownName)
    : mFile(std::fopen(path.c_str(), "w")), mShownName(shownName) {
    if (mFile == nullptr) Fail(errno);
}

TextWriter::~TextWriter() {
    if (mFile != nullptr) std::fclose(mFile);
}

void TextWriter::Fail(int error) { FailToWrite(mShownName, error); }

void TextWriter::Write(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), mFile) != text.size()) Fail(errno);
}

void TextWriter::Close() {
    // Cleared first, so that the destructor does not close the stream a second time when Fail
    // throws below.
    std::FILE* file = mFile;
    mFile = nullptr;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    // fclose may change errno, so the flush's reason is saved; the stream is closed even when the
    // flush failed, and the flush is reported first.
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed) Fail(error);
    if (!closed) Fail(errno);
}

} // namespace vornak
