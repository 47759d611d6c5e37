/*
 * Gives each test an empty folder, and turns what a callable throws into a Thrown value.
 * ThrownAsUser does this in a forked child, since a process that gives up root cannot take it
 * back, and the outcome returns as text through a pipe. Variables the callable sets therefore stay
 * unchanged in the test; only files and the answer come back. Look at `skip` first: a default
 * Thrown reads like a call that returned.
 */
#include "IoFixture.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace iotest {

IoTest::IoTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, as in Texts/Regions, which would nest
    // folders.
    for (char& c : name)
        if (c == '/') c = '_';
    mFolder = fs::path(::testing::TempDir()) / ("io." + name);
    std::error_code ignored;
    fs::remove_all(mFolder, ignored);
    fs::create_directories(mFolder);
}

IoTest::~IoTest() {
    std::error_code ignored;
    // A test may leave a folder locked, and its owner could not empty it. Links are passed over
    // because the mode change would reach their targets.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(mFolder, ignored))
        if (!entry.is_symlink(ignored) && entry.is_directory(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(mFolder, ignored);
}

std::vector<std::string> IoTest::Entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(mFolder))
        names.push_back(entry.path().lexically_relative(mFolder).string());
    std::sort(names.begin(), names.end());
    return names;
}

Thrown ThrownBy(const std::function<void()>& call) {
    Thrown t;
    try {
        call();
    } catch (const vornak::CommandError& e) {
        t.thrown = true;
        t.kind = e.Kind();
        t.message = e.what();
    }
    return t;
}

Thrown ThrownAsUser(const std::function<void()>& call, const fs::path& folder, std::string& skip) {
    const passwd* nobody = nullptr;
    if (geteuid() == 0) {
        nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            skip = "running as root without a user 'nobody' whom folder modes bind";
            return {};
        }
        for (fs::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
            struct stat info {};
            if (stat(p.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
                skip = "the user 'nobody' cannot reach " + folder.string() + " (" + p.string() +
                       " is closed to others)";
                return {};
            }
        }
    }
    int ends[2];
    if (pipe(ends) != 0) {
        skip = "no pipe to the child";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        // The child answers "returned", "thrown KIND MESSAGE" or "skip WHY".
        std::string answer = "skip cannot become the user 'nobody'";
        // The user goes last: without root, the groups could no longer be changed.
        if (nobody == nullptr ||
            (setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0)) {
            const Thrown t = ThrownBy(call);
            answer = t.thrown ? "thrown " + std::to_string(static_cast<int>(t.kind)) + " " + t.message
                              : "returned";
        }
        (void)!write(ends[1], answer.data(), answer.size());
        // Skips exit handlers and the flush of stdio buffers copied from the parent, which could
        // print test output twice.
        _exit(0);
    }
    // While the parent holds a write end, read never sees the end and the loop would hang.
    close(ends[1]);
    std::string answer;
    char block[4096];
    for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;)
        answer.append(block, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Thrown t;
    std::istringstream in(answer);
    std::string how;
    in >> how;
    if (how == "thrown") {
        int kind = 0;
        in >> kind;
        // Drops the one space after the number, so the message starts at its first character;
        // reading up to '\0' keeps any line breaks.
        in.get();
        t.thrown = true;
        t.kind = static_cast<vornak::Failure>(kind);
        std::getline(in, t.message, '\0');
    } else if (how != "returned") {
        skip = how == "skip" ? answer.substr(5) : "the child ended without an answer";
    }
    return t;
}

} // namespace iotest
