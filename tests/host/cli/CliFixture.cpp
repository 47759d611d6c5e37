/*
 * Runs vornak as a real child process and collects its exit status and output for the tests. SetUp
 * gives each test a work folder, where the child runs, and a separate folder for its captured
 * streams. Start forks and redirects, and Finish waits for the child and reads the captured files;
 * both need the same Streams, which decide what was captured. TearDown removes it all, and Take
 * records a folder's contents for comparison.
 */
#include "CliFixture.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/Command.h"

namespace clitest {

namespace fs = std::filesystem;

namespace {

// Uses write and _exit because the child is a copy of the test process: a normal exit would flush
// the parent's buffered output a second time and run its exit handlers.
[[noreturn]] void ChildFails(const char* what) {
    const std::string text = std::string("cannot ") + what + " for vornak\n";
    (void)!write(STDERR_FILENO, text.data(), text.size());
    _exit(127);
}

// O_CLOEXEC applies only to the opened descriptor. The copy made by dup2 does not inherit the
// flag, so it survives execv.
void Redirect(const std::string& path, int flags, int fd) {
    const int opened = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (opened < 0 || dup2(opened, fd) < 0) ChildFails("redirect a stream");
    close(opened);
}

} // namespace

bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

Snapshot Take(const std::string& folder) {
    Snapshot snapshot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        snapshot[name] = entry.is_directory()      ? "<folder>"
                         : entry.is_regular_file() ? ReadFile(entry.path())
                                                   : "<other>";
    }
    return snapshot;
}

void Cli::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterized tests have slashes in their names, which would otherwise make nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id keeps two runs of the suite (two build folders, two
    // checkouts) out of each other's folders.
    mRoot =
        (fs::path(::testing::TempDir()) / ("vornak_cli_" + std::to_string(::getpid()) + "_" + name)).string();
    fs::remove_all(mRoot);
    mWork = mRoot + "/work";
    mIo = mRoot + "/io";
    fs::create_directories(mWork);
    fs::create_directories(mIo);
}

void Cli::TearDown() {
    std::error_code ignored;
    // A test may leave a folder without write permission, whose entries could not be removed. The
    // loop body runs before the iterator descends, so access is restored in time.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(mRoot, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(mRoot, ignored);
}

pid_t Cli::Start(const std::vector<std::string>& args, const Streams& streams) {
    std::vector<std::string> argv = {testsupport::VornakPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // These pointers refer into the strings of argv, which must not change from here on. execv
    // also needs the closing null.
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string out = streams.out.empty() ? mIo + "/stdout" : streams.out;
    const std::string err = mIo + "/stderr";
    const pid_t child = fork();
    if (child == 0) {
        // Comes first, so that relative stream paths resolve in the work folder.
        if (chdir(mWork.c_str()) != 0) ChildFails("enter the work folder");
        Redirect(streams.in, O_RDONLY, STDIN_FILENO);
        if (streams.outFd >= 0) {
            if (dup2(streams.outFd, STDOUT_FILENO) < 0) ChildFails("redirect standard output");
        } else {
            Redirect(out, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
        }
        if (!streams.tmpdir.empty()) setenv("TMPDIR", streams.tmpdir.c_str(), 1);
        if (streams.addressSpace != 0) {
            const rlimit limit{streams.addressSpace, streams.addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) ChildFails("limit the address space");
        }
        if (streams.errFd >= 0) {
            if (dup2(streams.errFd, STDERR_FILENO) < 0) ChildFails("redirect standard error");
        } else {
            Redirect(err, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
        }
        // The group must change before the user: once setuid has given up root, setgroups and
        // setgid are no longer permitted.
        if (streams.gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(streams.gid)) != 0))
            ChildFails("take the group");
        if (streams.uid >= 0 && setuid(static_cast<uid_t>(streams.uid)) != 0) ChildFails("take the user");
        // Returns only on failure, so the next line is reached just when vornak could not be
        // started.
        execv(raw[0], raw.data());
        ChildFails("start");
    }
    EXPECT_GT(child, 0) << "fork failed";
    return child;
}

Outcome Cli::Finish(pid_t child, const Streams& streams) {
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(streams.hangGuardSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Waits without WNOHANG, so the killed child is reaped and status is filled in.
            waitpid(child, &status, 0);
            outcome.hung = true;
            ADD_FAILURE() << "vornak did not end within " << streams.hangGuardSeconds << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Exit statuses end at 255, so a signal cannot be mistaken for one: SIGKILL, 9, gives 265.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    // Output sent elsewhere by the caller is not read here and leaves the field empty.
    if (streams.out.empty() && streams.outFd < 0) outcome.out = ReadFile(mIo + "/stdout");
    if (streams.errFd < 0) outcome.err = ReadFile(mIo + "/stderr");
    return outcome;
}

} // namespace clitest
