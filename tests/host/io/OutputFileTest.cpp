// An output that appears whole or not at all: a plain file (new, existing,
// at the end of a link, by any spelling) is staged beside itself and
// replaced at Commit, keeping the old file's mode; a FIFO is written in
// place as the text comes; a name that cannot be written fails with its
// reason, before any work where that can be known, and leaves nothing.
#include "host/io/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "IoFixture.h"

namespace iotest {
namespace {

// Where a file output's text lands, and what was there before.
struct FileCase {
    const char* what;
    // Makes what the name needs in the folder and answers the name.
    std::function<std::string(const IoTest&)> name;
    const char* lands;                // relative to the folder
    const char* before;               // the old content; nullptr: no file
    std::vector<std::string> links{}; // links that must stay links
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class FileOutput : public IoTest, public ::testing::WithParamInterface<FileCase> {
  protected:
    std::string Target() const { return In(GetParam().lands); }
};

TEST_P(FileOutput, AppearsWholeAtCommitAndNotBefore) {
    const FileCase& c = GetParam();
    const std::string name = c.name(*this);
    std::vector<std::string> before = Entries();
    if (c.before == nullptr) {
        before.push_back(c.lands);
        std::sort(before.begin(), before.end());
    } else {
        ASSERT_EQ(chmod(Target().c_str(), 0640), 0);
    }
    {
        vornak::OutputFile out(name);
        EXPECT_TRUE(out.Staged());
        out.Write("first line\n");
        out.Write(std::string(200000, 'x') + "\n"); // past the buffer: on disk, in the staging file
        EXPECT_EQ(ReadFile(Target()), c.before == nullptr ? "<missing>" : c.before);
        const std::vector<std::string> during = Entries();
        EXPECT_EQ(during.size(), before.size() + (c.before == nullptr ? 0 : 1));
        for (const std::string& entry : during) {
            if (std::find(before.begin(), before.end(), entry) == before.end()) {
                EXPECT_EQ(fs::path(entry).filename().string()[0], '.')
                    << entry << ": a staging file is hidden";
            }
        }
        out.Commit();
    }
    EXPECT_EQ(ReadFile(Target()), "first line\n" + std::string(200000, 'x') + "\n");
    EXPECT_EQ(Entries(), before) << "only the target is left";
    for (const std::string& link : c.links)
        EXPECT_TRUE(fs::is_symlink(In(link))) << link << " was replaced";
    if (c.before != nullptr) {
        struct stat info {};
        ASSERT_EQ(stat(Target().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u) << "the replacement keeps the old file's mode";
    }
}

TEST_P(FileOutput, WithoutCommitLeavesTheTargetAsItWas) {
    const FileCase& c = GetParam();
    const std::string name = c.name(*this);
    const std::vector<std::string> before = Entries();
    {
        vornak::OutputFile out(name);
        out.Write(std::string(200000, 'y') + "\n");
        out.WriteThrough();
    }
    EXPECT_EQ(ReadFile(Target()), c.before == nullptr ? "<missing>" : c.before);
    EXPECT_EQ(Entries(), before) << "no staging file is left";
}

// A writer that opens the output by its name (the plug-in's export) writes
// the staging file itself, replaced whole the same way.
TEST_P(FileOutput, AWriterByNameWritesTheStagingFile) {
    const std::string name = GetParam().name(*this);
    vornak::OutputFile out(name);
    const std::string path = out.WritePath();
    EXPECT_NE(path, Target());
    WriteFile(path, "by name\n");
    EXPECT_EQ(ReadFile(Target()), GetParam().before == nullptr ? "<missing>" : GetParam().before);
    out.EndWritePath();
    out.Commit();
    EXPECT_EQ(ReadFile(Target()), "by name\n");
}

std::string Made(const IoTest& t, const std::string& file) {
    WriteFile(t.In(file), "the old file, longer than what replaces it\n");
    return t.In(file);
}

const FileCase kFiles[] = {
    {"a new file", [](const IoTest& t) { return t.In("out.txt"); }, "out.txt", nullptr},
    {"a new file through another folder",
     [](const IoTest& t) {
         fs::create_directory(t.In("sub"));
         return t.In("sub/../out.txt");
     },
     "out.txt", nullptr},
    {"an existing file", [](const IoTest& t) { return Made(t, "out.txt"); }, "out.txt",
     "the old file, longer than what replaces it\n"},
    {"a link to an existing file",
     [](const IoTest& t) {
         fs::create_directory(t.In("real"));
         Made(t, "real/out.txt");
         fs::create_symlink("real/out.txt", t.In("link.txt"));
         return t.In("link.txt");
     },
     "real/out.txt",
     "the old file, longer than what replaces it\n",
     {"link.txt"}},
    {"a link to a file not yet made",
     [](const IoTest& t) {
         fs::create_symlink("made.txt", t.In("link.txt"));
         return t.In("link.txt");
     },
     "made.txt",
     nullptr,
     {"link.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Outputs, FileOutput, ::testing::ValuesIn(kFiles), testsupport::CaseName<FileCase>);

// Names that cannot be written: the failure, its message, and when it
// comes (at once, before any work, or at the first write that fails).
struct FailCase {
    const char* what;
    std::function<std::string(const IoTest&)> name;
    const char* reason;
    bool atOnce;
    bool asUser = false; // run where folder modes bind (not as root)
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

class Unwritable : public IoTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(Unwritable, FailsWithItsReasonAndLeavesNothing) {
    const FailCase& c = GetParam();
    const std::string name = c.name(*this);
    const std::vector<std::string> before = Entries();
    bool madeIt = false;
    auto write = [&] {
        vornak::OutputFile out(name);
        madeIt = true;
        out.Write("a line\n");
        out.Commit();
    };
    std::string skip;
    const Thrown t = c.asUser ? ThrownAsUser(write, Folder(), skip) : ThrownBy(write);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(t.thrown);
    EXPECT_EQ(t.kind, vornak::Failure::WriteFailure);
    EXPECT_EQ(t.message, "cannot write " + name + ": " + c.reason);
    if (!c.asUser) {
        EXPECT_EQ(madeIt, !c.atOnce) << "the failure comes " << (c.atOnce ? "at once" : "at the write");
    }
    EXPECT_EQ(Entries(), before);
}

const FailCase kFailures[] = {
    {"a full device", [](const IoTest&) { return std::string("/dev/full"); }, "No space left on device",
     false},
    {"a read-only folder",
     [](const IoTest& t) {
         fs::create_directory(t.In("locked"));
         fs::permissions(t.In("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
         return t.In("locked/out.txt");
     },
     "Permission denied", true, true},
    {"a read-only file in an open folder",
     [](const IoTest& t) {
         fs::permissions(t.Folder(), fs::perms::all);
         WriteFile(t.In("kept.txt"), "mine\n");
         fs::permissions(t.In("kept.txt"), fs::perms::owner_read | fs::perms::others_read);
         return t.In("kept.txt");
     },
     "Permission denied", true, true},
    {"a missing folder", [](const IoTest& t) { return t.In("no/such/out.txt"); }, "No such file or directory",
     true},
    // Not even root makes files there.
    {"a folder that takes no files", [](const IoTest&) { return std::string("/proc/vornak-out.txt"); },
     "No such file or directory", true},
    {"a folder in its place",
     [](const IoTest& t) {
         fs::create_directory(t.In("out.txt"));
         return t.In("out.txt");
     },
     "Is a directory", true},
};

INSTANTIATE_TEST_SUITE_P(Outputs, Unwritable, ::testing::ValuesIn(kFailures),
                         testsupport::CaseName<FailCase>);

TEST_F(IoTest, AFullDeviceStaysADevice) {
    {
        vornak::OutputFile out("/dev/full");
        EXPECT_FALSE(out.Staged());
        out.Write("a line\n");
        EXPECT_TRUE(ThrownBy([&] { out.Commit(); }).thrown);
    }
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// A FIFO is written in place, as the text comes: its reader has the first
// line before the run has ended, and the FIFO is still one afterwards.
TEST_F(IoTest, AFifoIsWrittenInPlaceAsTheTextComes) {
    const std::string fifo = In("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::atomic<std::size_t> received{0};
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char block[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;) {
            read.append(block, static_cast<std::size_t>(n));
            received += static_cast<std::size_t>(n);
        }
        if (fd >= 0) close(fd);
    });
    {
        vornak::OutputFile out(fifo); // opens once the reader has
        EXPECT_FALSE(out.Staged());
        out.Write("first\n");
        out.WriteThrough();
        // A line written through is there to read now, not at Commit (the
        // bound only keeps a broken build from hanging).
        for (int i = 0; i < 2000 && received == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(received, 6u);
        out.Write("second\n");
        out.Commit();
    }
    reader.join();
    EXPECT_EQ(read, "first\nsecond\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"fifo"});
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace
} // namespace iotest
