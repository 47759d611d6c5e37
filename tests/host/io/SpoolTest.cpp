// A stream kept in TMPDIR for a reader that seeks: the same bytes from
// offset 0 in a file nobody else may read and that has no name, so nothing
// is left however the run ends; refused past its limit, where TMPDIR takes
// no file, and where it has no room, each time saying what to do.
#include "host/io/Spool.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "IoFixture.h"

namespace iotest {
namespace {

// `bytes` through a pipe, read as an input by its name, as `vornak decode
// <(cat f.sr)` gives it.
class PipedInput {
  public:
    explicit PipedInput(std::string bytes) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        mRead = ends[0];
        mWriter = std::thread([fd = ends[1], bytes = std::move(bytes)] {
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break; // the reader stopped early
                done += static_cast<std::size_t>(n);
            }
            close(fd);
        });
        mFile.emplace("/dev/fd/" + std::to_string(mRead));
    }
    ~PipedInput() {
        mFile.reset();
        close(mRead); // a writer still blocked sees EPIPE and ends
        mWriter.join();
    }
    vornak::InputFile& File() { return *mFile; }

  private:
    int mRead = -1;
    std::thread mWriter;
    std::optional<vornak::InputFile> mFile;
};

class SpoolTest : public IoTest {
  protected:
    SpoolTest() {
        const char* was = std::getenv("TMPDIR");
        if (was != nullptr) mWas = was;
        fs::create_directory(In("tmp"));
        setenv("TMPDIR", In("tmp").c_str(), 1);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &mPipeWas);
    }
    ~SpoolTest() override {
        if (mWas)
            setenv("TMPDIR", mWas->c_str(), 1);
        else
            unsetenv("TMPDIR");
        sigaction(SIGPIPE, &mPipeWas, nullptr);
    }

  private:
    std::optional<std::string> mWas;
    struct sigaction mPipeWas {};
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131) >> 3);
    return bytes;
}

std::string ReadAll(int fd, U64 size) {
    std::string bytes(size, '\0');
    EXPECT_EQ(pread(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
    return bytes;
}

TEST_F(SpoolTest, KeepsTheStreamInANamelessFileOnlyTheUserMayRead) {
    const std::string bytes = Pattern((std::size_t{9} << 20) + 17); // a few blocks and a piece
    PipedInput input(bytes);
    const vornak::Spool spool(input.File(), 0);
    EXPECT_EQ(spool.Size(), bytes.size());
    EXPECT_EQ(lseek(spool.Descriptor(), 0, SEEK_CUR), 0) << "read from offset 0";
    EXPECT_EQ(ReadAll(spool.Descriptor(), spool.Size()), bytes);
    EXPECT_TRUE(fs::is_empty(In("tmp"))) << "the spool has a name in TMPDIR";
    struct stat info {};
    ASSERT_EQ(fstat(spool.Descriptor(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SpoolTest, UpToItsLimitAndNoFurther) {
    const std::string bytes = Pattern(std::size_t{6} << 20);
    {
        PipedInput input(bytes);
        EXPECT_EQ(vornak::Spool(input.File(), bytes.size()).Size(), bytes.size());
    }
    PipedInput input(bytes);
    const Thrown t = ThrownBy([&] { vornak::Spool(input.File(), bytes.size() - 1); });
    ASSERT_TRUE(t.thrown);
    EXPECT_EQ(t.kind, vornak::Failure::BadInput);
    EXPECT_TRUE(testsupport::MentionsAll(t.message, {"kept in " + In("tmp"), "up to the memory budget of",
                                                     "this one is larger", "--max-memory"}));
    EXPECT_TRUE(fs::is_empty(In("tmp")));
}

TEST_F(SpoolTest, ATemporaryFolderThatTakesNoFileIsToldWithWhatToDo) {
    setenv("TMPDIR", In("missing").c_str(), 1);
    PipedInput input(Pattern(1000));
    const Thrown t = ThrownBy([&] { vornak::Spool(input.File(), 0); });
    ASSERT_TRUE(t.thrown);
    EXPECT_EQ(t.kind, vornak::Failure::BadInput);
    EXPECT_TRUE(testsupport::MentionsAll(t.message, {"cannot make a temporary file in " + In("missing"),
                                                     "No such file or directory", "set TMPDIR"}));
}

// A folder without room, as a limit on the size of files the process may
// write makes one.
TEST_F(SpoolTest, ATemporaryFolderWithoutRoomIsToldWithWhatToDo) {
    struct sigaction ignore {
    }, was{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &was);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{std::size_t{1} << 20, limit.rlim_max};
    PipedInput input(Pattern(std::size_t{3} << 20));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Thrown t = ThrownBy([&] { vornak::Spool(input.File(), 0); });
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &was, nullptr);
    ASSERT_TRUE(t.thrown);
    EXPECT_EQ(t.kind, vornak::Failure::BadInput);
    EXPECT_TRUE(testsupport::MentionsAll(
        t.message, {"no space left in " + In("tmp"), "after 1 MiB", "set TMPDIR to a folder with room"}))
        << t.message;
    EXPECT_TRUE(fs::is_empty(In("tmp")));
}

TEST(TemporaryFolder, IsTmpdirOrTmpWhereThatIsUnsetOrEmpty) {
    const char* given = std::getenv("TMPDIR");
    const std::optional<std::string> was =
        given != nullptr ? std::optional<std::string>(given) : std::nullopt;
    setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(vornak::TemporaryFolder(), "/some/where");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(vornak::TemporaryFolder(), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(vornak::TemporaryFolder(), "/tmp");
    if (was) setenv("TMPDIR", was->c_str(), 1);
}

} // namespace
} // namespace iotest
