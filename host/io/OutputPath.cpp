#include "host/io/OutputPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "host/io/Errors.h"

namespace vornak {

namespace {

// As the kernel counts them before it gives up on a path.
constexpr int kMaxLinks = 40;

bool AllDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The folder of the process's own descriptors, as a resolved path shows it:
// /proc/PID/fd, or a thread's /proc/PID/task/TID/fd (which /dev/fd and
// /proc/self reach through their links).
bool IsOwnDescriptorFolder(const std::string& folder) {
    const std::string mine = "/proc/" + std::to_string(getpid());
    if (folder == mine + "/fd") return true;
    const std::string task = mine + "/task/";
    if (folder.compare(0, task.size(), task) != 0 || folder.size() < task.size() + 4) return false;
    const std::string rest = folder.substr(task.size());
    return rest.size() > 3 && rest.compare(rest.size() - 3, 3, "/fd") == 0 &&
           AllDigits(rest.substr(0, rest.size() - 3));
}

// /dev holds devices; a name there that is none is a slip of the keyboard
// (/dev/stdot), not a place for a file. /dev/shm is a folder for files.
bool IsDeviceFolder(const std::string& folder) {
    if (folder == "/dev/shm" || folder.compare(0, 9, "/dev/shm/") == 0) return false;
    return folder == "/dev" || folder.compare(0, 5, "/dev/") == 0;
}

ResolvedOutput Failed(int error) {
    ResolvedOutput out;
    out.error = error;
    return out;
}

ResolvedOutput OwnStream(int fd) {
    ResolvedOutput out;
    out.kind = OutputKind::Stream;
    out.fd = fd;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd, &out.info) != 0) return Failed(EBADF);
    out.exists = true;
    return out;
}

// One step: the folder resolved, then the last name looked at without
// following it. Answers the output, or the next path when it is a link.
std::optional<ResolvedOutput> Step(std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") return Failed(EISDIR);
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) return Failed(errno);
    const std::string real = resolved;
    if (IsOwnDescriptorFolder(real) && AllDigits(name)) return OwnStream(std::atoi(name.c_str()));
    ResolvedOutput out;
    out.target = (real == "/" ? "" : real) + "/" + name;
    if (lstat(out.target.c_str(), &out.info) != 0) {
        if (errno != ENOENT) return Failed(errno);
        if (IsDeviceFolder(real)) out.refusal = "there is no such device, and vornak makes no files in /dev";
        return out; // a new file
    }
    if (S_ISLNK(out.info.st_mode)) {
        char link[PATH_MAX];
        const ssize_t n = readlink(out.target.c_str(), link, sizeof link - 1);
        if (n < 0) return Failed(errno);
        const std::string to(link, static_cast<std::size_t>(n));
        path = to[0] == '/' ? to : real + "/" + to;
        return std::nullopt;
    }
    if (S_ISDIR(out.info.st_mode)) return Failed(EISDIR);
    out.exists = true;
    if (!S_ISREG(out.info.st_mode)) out.kind = OutputKind::InPlace;
    return out;
}

// What an output or an input is, for telling whether two are one file.
struct Identity {
    bool known = false; // nothing to compare when the path cannot be resolved
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path; // a new file's resolved path
    bool null = false;
    bool plain = false; // a plain file
    bool stream = false;
    int fd = -1;
};

bool IsNullDevice(const struct stat& info) {
    static const std::optional<dev_t> null = []() -> std::optional<dev_t> {
        struct stat device {};
        if (stat("/dev/null", &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
        return device.st_rdev;
    }();
    return null && S_ISCHR(info.st_mode) && info.st_rdev == *null;
}

Identity OutputIdentity(const std::string& path) {
    const ResolvedOutput r = ResolveOutput(path);
    Identity id;
    if (r.error != 0) return id; // the output itself fails, with its reason, when it is made
    id.known = true;
    id.exists = r.exists;
    id.dev = r.info.st_dev;
    id.ino = r.info.st_ino;
    id.path = r.target;
    id.null = r.exists && IsNullDevice(r.info);
    id.plain = r.exists && S_ISREG(r.info.st_mode);
    id.stream = r.kind == OutputKind::Stream;
    id.fd = r.fd;
    return id;
}

bool SameFile(const Identity& a, const Identity& b) {
    if (!a.known || !b.known) return false;
    if (a.stream && b.stream && a.fd == b.fd) return true; // mixed even where it goes nowhere
    if (a.null || b.null) return false;
    if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
    return !a.exists && !b.exists && a.path == b.path;
}

std::string Shown(const std::string& path) { return path == "-" ? "standard output" : path; }

Identity InputIdentity(const std::string& path) {
    if (path != "-") return OutputIdentity(path);
    Identity id;
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0) return id;
    id.known = id.exists = true;
    id.dev = info.st_dev;
    id.ino = info.st_ino;
    id.plain = S_ISREG(info.st_mode);
    return id;
}

void RefuseInputs(const std::string& output, const Identity& mine, const std::vector<NamedInput>& inputs) {
    for (const NamedInput& input : inputs) {
        if (input.path.empty()) continue;
        const Identity read = InputIdentity(input.path);
        // A terminal or a pipe may well be read and written by one command;
        // a plain file would be overwritten while it is read.
        if (read.exists && !read.plain) continue;
        if (SameFile(mine, read))
            BadInput("refusing to write " + Shown(output) + ": it is the same file as the " + input.what +
                     (input.path == "-" ? ", read from standard input" : ""));
    }
}

} // namespace

ResolvedOutput ResolveOutput(const std::string& path) {
    if (path == "-") return OwnStream(STDOUT_FILENO);
    std::string next = path;
    for (int links = 0; links <= kMaxLinks; ++links)
        if (std::optional<ResolvedOutput> found = Step(next)) return *found;
    return Failed(ELOOP);
}

bool IsStandardOutput(const std::string& path) {
    const ResolvedOutput r = ResolveOutput(path);
    return r.kind == OutputKind::Stream && r.fd == STDOUT_FILENO;
}

void RefuseClashes(const std::vector<NamedOutput>& outputs, const std::vector<NamedInput>& inputs) {
    std::vector<Identity> seen(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& mine = *outputs[i].path;
        if (mine.empty()) continue;
        seen[i] = OutputIdentity(mine);
        RefuseInputs(mine, seen[i], inputs);
        for (std::size_t j = 0; j < i; ++j) {
            if (!SameFile(seen[i], seen[j])) continue;
            if (seen[i].stream && seen[j].stream && seen[i].fd == STDOUT_FILENO)
                BadInput("only one output can go to standard output (\"-\")");
            BadInput("refusing to write " + Shown(mine) + ": it is the same file as the " + outputs[j].what);
        }
    }
}

} // namespace vornak
