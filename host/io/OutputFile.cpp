#include "host/io/OutputFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/io/Errors.h"
#include "host/io/OutputPipe.h"

namespace vornak {

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

// PREFIX + NAME + TAIL within one folder entry: the name is shortened, at
// a character's start, never the target's own.
std::string FittedName(const std::string& prefix, const std::string& name, const std::string& tail) {
    std::string kept = name;
    const std::size_t room =
        NAME_MAX > prefix.size() + tail.size() ? NAME_MAX - prefix.size() - tail.size() : 0;
    if (kept.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
            --cut;
        kept.resize(cut);
    }
    return prefix + kept + tail;
}

// A fresh file of a name nobody else holds (O_EXCL), open for writing, in
// `folder`: PREFIX NAME TAIL PID.N. `shown` names what a failure is about.
int ReserveFile(const std::string& folder, const std::string& prefix, const std::string& name,
                const std::string& tail, mode_t mode, const std::string& shown, std::string& path) {
    for (unsigned attempt = 0;; ++attempt) {
        const std::string entry =
            FittedName(prefix, name, tail + std::to_string(getpid()) + "." + std::to_string(attempt));
        path = (std::filesystem::path(folder) / entry).string();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST || attempt > 100) {
            const int error = errno;
            path.clear();
            WriteFailure("cannot write " + shown, error);
        }
    }
}

int ReserveStaging(const std::string& target, mode_t mode, const std::string& shown, std::string& path) {
    const std::filesystem::path where(target);
    return ReserveFile(where.parent_path().string(), ".", where.filename().string(), ".part.", mode, shown,
                       path);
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

// A socket is written by connecting to it, a device or FIFO by opening it.
int OpenInPlace(const std::string& target, const struct stat& info) {
    if (!S_ISSOCK(info.st_mode)) return open(target.c_str(), O_WRONLY | O_CLOEXEC);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (target.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    int error = 0;
    for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        error = errno;
        close(fd);
        if (error != EPROTOTYPE) break;
    }
    errno = error;
    return -1;
}

// The replacement is the old file's in all but its content: owner and group
// where the user may give them (root; a group of the user's), then the
// mode, which a change of owner would clear of its set-id bits.
void KeepOwnerAndMode(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)!fchmod(fd, old.st_mode & 07777);
}

} // namespace

OutputFile::OutputFile(const std::string& path) : mPath(path), mName(path == "-" ? "standard output" : path) {
    const ResolvedOutput resolved = ResolveOutput(path);
    if (resolved.error != 0) Fail("cannot write", resolved.error);
    if (!resolved.refusal.empty()) WriteFailure("cannot write " + mName + ": " + resolved.refusal);
    mKind = resolved.kind;
    mTarget = resolved.target;
    mExists = resolved.exists;
    mOld = resolved.info;
    switch (mKind) {
    case OutputKind::Stream:
        mFd = resolved.fd;
        return;
    case OutputKind::InPlace:
        mFd = OpenInPlace(mTarget, mOld);
        if (mFd < 0) Fail("cannot write", errno);
        mOwnsFd = true;
        return;
    case OutputKind::Staged:
        // As a shell's redirection would refuse it, though the folder would
        // let a rename replace it.
        if (mExists && faccessat(AT_FDCWD, mTarget.c_str(), W_OK, AT_EACCESS) != 0)
            Fail("cannot write", errno);
        // The folder is tried now, so that a failure comes before any work;
        // the staging file itself is made at the first write.
        std::string probe;
        const int fd = ReserveStaging(mTarget, 0600, mName, probe);
        close(fd);
        unlink(probe.c_str());
        return;
    }
}

OutputFile::~OutputFile() {
    mPipe.reset();
    if (!mSpool.empty()) unlink(mSpool.c_str());
    if (mOwnsFd && mFd >= 0) close(mFd);
    if (!mStaging.empty() && !mCommitted) unlink(mStaging.c_str());
}

void OutputFile::Fail(const std::string& what, int error) const { WriteFailure(what + " " + mName, error); }

void OutputFile::OpenStaging() {
    if (!Staged() || !mStaging.empty()) return;
    // A file replaced may hold what others must not read: the new one is
    // theirs from its first byte as much as the old one was.
    mFd = ReserveStaging(mTarget, mExists ? 0600 : 0666, mName, mStaging);
    mOwnsFd = true;
    if (mExists) KeepOwnerAndMode(mFd, mOld);
}

void OutputFile::Flush() {
    if (mBuffer.empty()) return;
    OpenStaging();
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
    // A block larger than the buffer goes out as it is, not copied into it.
    if (size >= kBufferSize) {
        Flush();
        OpenStaging();
        WriteAll(mFd, data, size, mName);
        return;
    }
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

void OutputFile::PassOn(const char* data, std::size_t size) {
    if (!mKeep) {
        Write(data, size);
    } else {
        for (std::size_t start = 0; start < size;) {
            const char* end = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
            const std::size_t next = end == nullptr ? size : static_cast<std::size_t>(end - data) + 1;
            if (mKeep(std::string_view(data + start, next - start))) Write(data + start, next - start);
            start = next;
        }
    }
    // In place, each piece reaches its reader as it comes.
    if (!Staged()) Flush();
}

const std::string& OutputFile::WritePath(LineFilter keep) {
    if (!mWritePath.empty()) return mWritePath;
    Flush();
    mKeep = std::move(keep);
    if (Staged() && !mKeep) {
        OpenStaging();
        CloseOwnFile(); // its writer opens it itself
        mWritePath = mStaging;
    } else if (OutputPipe::Available()) {
        OpenStaging();
        mPipe =
            std::make_unique<OutputPipe>([this](const char* data, std::size_t size) { PassOn(data, size); });
        mWritePath = mPipe->Path();
    } else {
        const std::string folder = std::filesystem::temp_directory_path().string();
        close(ReserveFile(folder, "vornak-output.", "", "", 0600, "a temporary file in " + folder, mSpool));
        mWritePath = mSpool;
    }
    return mWritePath;
}

void OutputFile::EndWritePath() {
    if (mPipe) {
        const std::unique_ptr<OutputPipe> pipe = std::move(mPipe);
        pipe->Close();
    }
    if (mSpool.empty()) return;
    const std::string spool = std::exchange(mSpool, std::string());
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(spool.c_str(), "rb"), std::fclose);
    unlink(spool.c_str());
    if (!in) Fail("cannot write", errno);
    std::string text;
    char block[kBufferSize];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in.get())) > 0;) {
        text.append(block, n);
        const std::size_t end = text.rfind('\n');
        if (end == std::string::npos) continue;
        PassOn(text.data(), end + 1);
        text.erase(0, end + 1);
    }
    if (std::ferror(in.get())) Fail("cannot write", EIO);
    if (!text.empty()) PassOn(text.data(), text.size());
}

void OutputFile::Commit() {
    EndWritePath();
    OpenStaging(); // nothing written is an empty file
    Flush();
    CloseOwnFile();
    if (Staged() && rename(mStaging.c_str(), mTarget.c_str()) != 0) Fail("cannot replace", errno);
    mCommitted = true;
}

} // namespace vornak
