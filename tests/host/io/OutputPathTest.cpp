// What an output's name stands for before anything is written, and the one
// clash check of outputs against inputs and each other: a table of names
// (two spellings of one file, links, a FIFO, devices, the process's own
// streams, names that cannot be written) and a table of pairs.
#include "host/io/OutputPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "IoFixture.h"

namespace iotest {
namespace {

// Checks how output names resolve and which may be used together, on real files, links and FIFOs
// in a test folder. The tables hold functions rather than ready strings: a row's function runs
// inside the test body, with the fixture at hand, makes what its name needs and returns the path.
// Name hands that path to ResolveOutput and compares the answer with the row; Pair hands two paths
// to RefuseClashes and compares the exception, if one is due. Cases that hang on the working
// folder or an open descriptor are tests of their own between the tables.
struct NameCase {
    const char* what;
    // Makes what the name needs in the folder and answers the name.
    std::function<std::string(const IoTest&)> name;
    // Compared only where `error` is 0. The failing rows say Staged just to fill the place, since
    // `error` comes later in the row.
    vornak::OutputKind kind;
    // Where the links end, relative to the folder or absolute; "" for a
    // stream or a failure.
    std::string target;
    // True for streams, devices and the FIFO too; a link whose file is not yet made counts as
    // false.
    bool exists;
    int error = 0; // the errno a name that cannot be written resolves to
    int fd = -1;   // a stream's descriptor
    // The answer carries a refusal text although `error` stays 0: /dev/stdot resolves to a staged
    // target, with a reason not to write it.
    bool refused = false;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside NameCase; without
// it a failing row prints as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class Name : public IoTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Name, ResolvesToWhatItStandsFor) {
    const NameCase& c = GetParam();
    const std::string name = c.name(*this);
    const vornak::ResolvedOutput r = vornak::ResolveOutput(name);
    EXPECT_EQ(r.error, c.error) << std::strerror(r.error);
    // A name that cannot be written is judged by its errno alone; the other columns of such a row
    // are fillers.
    if (c.error != 0) return;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.exists, c.exists);
    EXPECT_EQ(r.fd, c.fd);
    EXPECT_EQ(!r.refusal.empty(), c.refused) << r.refusal;
    // A relative target is put under the test's folder ("deep/real.txt" becomes
    // In("deep/real.txt")), while "/dev/full" stays as it is. The test for empty keeps a stream's
    // "" from turning into the folder itself.
    const std::string target = c.target.empty() || c.target[0] == '/' ? c.target : In(c.target);
    EXPECT_EQ(r.target, target);
    // Resolving writes nothing: a new file is made only by its writer.
    EXPECT_EQ(vornak::ResolveOutput(name).target, r.target);
}

// Returns the full path, so a call can stand where a link's target or a row's name is wanted.
std::string Made(const IoTest& t, const std::string& file, const std::string& bytes = "old\n") {
    WriteFile(t.In(file), bytes);
    return t.In(file);
}

using K = vornak::OutputKind;

const NameCase kNames[] = {
    {"a new file", [](const IoTest& t) { return t.In("out.txt"); }, K::Staged, "out.txt", false},
    {"the same new file through another folder",
     [](const IoTest& t) {
         // The system follows "sub/.." only if sub is there, so the folder has to be made although
         // the target does not mention it.
         fs::create_directory(t.In("sub"));
         return t.In("sub/../out.txt");
     },
     K::Staged, "out.txt", false},
    {"an existing file", [](const IoTest& t) { return Made(t, "out.txt"); }, K::Staged, "out.txt", true},
    {"a link to a file",
     [](const IoTest& t) {
         fs::create_symlink(Made(t, "real.txt"), t.In("link.txt"));
         return t.In("link.txt");
     },
     K::Staged, "real.txt", true},
    {"a chain of relative links into a folder",
     [](const IoTest& t) {
         fs::create_directory(t.In("deep"));
         Made(t, "deep/real.txt");
         // Relative link texts count from the link's own folder, not from the working folder:
         // first leads to second, and that to deep/real.txt beside it.
         fs::create_symlink("deep/real.txt", t.In("second"));
         fs::create_symlink("second", t.In("first"));
         return t.In("first");
     },
     K::Staged, "deep/real.txt", true},
    {"a link to a file not yet made",
     [](const IoTest& t) {
         // The link is there but its file is not, so the answer must name made-later.txt, the file
         // a writer would create, and not the link.
         fs::create_symlink("made-later.txt", t.In("link.txt"));
         return t.In("link.txt");
     },
     K::Staged, "made-later.txt", false},
    {"a FIFO",
     [](const IoTest& t) {
         // A plain open for writing would block here, as no reader has the FIFO open; the name has
         // to be judged without one.
         mkfifo(t.In("fifo").c_str(), 0600);
         return t.In("fifo");
     },
     K::InPlace, "fifo", true},
    {"a link to /dev/full",
     [](const IoTest& t) {
         fs::create_symlink("/dev/full", t.In("full"));
         return t.In("full");
     },
     K::InPlace, "/dev/full", true},
    {"the null device", [](const IoTest&) { return std::string("/dev/null"); }, K::InPlace, "/dev/null",
     true},
    {"a dash", [](const IoTest&) { return std::string("-"); }, K::Stream, "", true, 0, STDOUT_FILENO},
    {"/dev/stdout", [](const IoTest&) { return std::string("/dev/stdout"); }, K::Stream, "", true, 0,
     STDOUT_FILENO},
    {"a descriptor by number", [](const IoTest&) { return std::string("/dev/fd/2"); }, K::Stream, "", true, 0,
     STDERR_FILENO},
    {"a slip of the keyboard in /dev", [](const IoTest&) { return std::string("/dev/stdot"); }, K::Staged,
     "/dev/stdot", false, 0, -1, true},
    {"a folder", [](const IoTest& t) { return t.Folder().string(); }, K::Staged, "", false, EISDIR},
    {"a name ending in a dot", [](const IoTest& t) { return t.In("."); }, K::Staged, "", false, EISDIR},
    {"a file in a missing folder", [](const IoTest& t) { return t.In("no/such/out.txt"); }, K::Staged, "",
     false, ENOENT},
    {"a loop of links",
     [](const IoTest& t) {
         // Each link names the other, so following them has no end and the system's own answer is
         // ELOOP.
         fs::create_symlink("b", t.In("a"));
         fs::create_symlink("a", t.In("b"));
         return t.In("a");
     },
     K::Staged, "", false, ELOOP},
};

INSTANTIATE_TEST_SUITE_P(Outputs, Name, ::testing::ValuesIn(kNames), testsupport::CaseName<NameCase>);

TEST_F(IoTest, ANameWithoutAFolderIsInTheWorkingFolder) {
    const fs::path was = fs::current_path();
    fs::current_path(Folder());
    const vornak::ResolvedOutput r = vornak::ResolveOutput("out.txt");
    // The working folder belongs to the whole process, so it is put back before anything is
    // compared.
    fs::current_path(was);
    EXPECT_EQ(r.kind, vornak::OutputKind::Staged);
    // The system reports the working folder without links, so the expected path has to be made
    // canonical too, in case the test folder is reached through one.
    EXPECT_EQ(r.target, fs::canonical(Folder()).string() + "/out.txt");
}

TEST_F(IoTest, ADescriptorOpenOnlyForReadingCannotBeWritten) {
    // /dev/null itself can be written, so EBADF can only come from how this descriptor was opened.
    // Both spellings of the descriptor must give it.
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(vornak::ResolveOutput("/dev/fd/" + std::to_string(fd)).error, EBADF);
    EXPECT_EQ(vornak::ResolveOutput("/proc/self/fd/" + std::to_string(fd)).error, EBADF);
    close(fd);
}

// Descriptor 1 decides, not the word in the name: /dev/stderr is a stream but another one, and a
// path ending in "stdout" is an ordinary file.
TEST_F(IoTest, OnlyTheProcessesOwnStandardOutputIsStandardOutput) {
    EXPECT_TRUE(vornak::IsStandardOutput("-"));
    EXPECT_TRUE(vornak::IsStandardOutput("/dev/stdout"));
    EXPECT_TRUE(vornak::IsStandardOutput("/proc/self/fd/1"));
    EXPECT_FALSE(vornak::IsStandardOutput("/dev/stderr"));
    EXPECT_FALSE(vornak::IsStandardOutput(In("stdout")));
}

// Two outputs, or an output and an input (`input` true), and whether the
// clash check lets them be.
struct PairCase {
    const char* what;
    // The first name is the --export output in all rows; the second is the --frames output or,
    // with `input`, the capture read.
    std::function<std::pair<std::string, std::string>(const IoTest&)> names;
    bool input;
    // The whole message expected, with {first} and {second} standing for paths known only once the
    // row's function has run.
    const char* refusal; // nullptr: allowed
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.what; }

class Pair : public IoTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(Pair, ClashesOnlyWhereBothAreOneFile) {
    const PairCase& c = GetParam();
    const auto [first, second] = c.names(*this);
    // Outputs are given by address, so `first` and `second` must live until RefuseClashes has
    // returned.
    std::vector<vornak::NamedOutput> outputs = {{&first, "--export output"}};
    std::vector<vornak::NamedInput> inputs;
    if (c.input)
        inputs.push_back({second, "input capture"});
    else
        outputs.push_back({&second, "--frames output"});
    // Listed after the row has made its own files, so a difference can come only from the check.
    const std::vector<std::string> before = Entries();
    const Thrown t = ThrownBy([&] { vornak::RefuseClashes(outputs, inputs); });
    EXPECT_EQ(Entries(), before) << "the check wrote something";
    if (c.refusal == nullptr) {
        EXPECT_FALSE(t.thrown) << t.message;
        return;
    }
    // Kind and message mean something only if there was an exception, so the test stops here
    // without one.
    ASSERT_TRUE(t.thrown);
    EXPECT_EQ(t.kind, vornak::Failure::BadInput);
    std::string expected = c.refusal;
    // 7 and 8 are the lengths of "{first}" and "{second}". The paths go in by search and replace,
    // so that the message is compared whole, path included.
    for (std::size_t at; (at = expected.find("{first}")) != std::string::npos;)
        expected.replace(at, 7, first);
    for (std::size_t at; (at = expected.find("{second}")) != std::string::npos;)
        expected.replace(at, 8, second);
    EXPECT_EQ(t.message, expected);
}

const PairCase kPairs[] = {
    {"two spellings of one new file",
     [](const IoTest& t) {
         // Neither file exists yet, so there is no file to compare: only the resolved paths can
         // show that both names mean one out.txt.
         fs::create_directory(t.In("sub"));
         return std::make_pair(t.In("out.txt"), t.In("sub/../out.txt"));
     },
     false, "refusing to write {second}: it is the same file as the --export output"},
    {"a link and the file it points at",
     [](const IoTest& t) {
         fs::create_symlink(Made(t, "real.txt"), t.In("link.txt"));
         return std::make_pair(t.In("real.txt"), t.In("link.txt"));
     },
     false, "refusing to write {second}: it is the same file as the --export output"},
    {"two names of one file",
     [](const IoTest& t) {
         // The reverse of the first row: two hard links resolve to different paths, so the clash
         // shows only in the identity of the file behind them.
         fs::create_hard_link(Made(t, "one.txt"), t.In("two.txt"));
         return std::make_pair(t.In("one.txt"), t.In("two.txt"));
     },
     false, "refusing to write {second}: it is the same file as the --export output"},
    {"two files", [](const IoTest& t) { return std::make_pair(t.In("a.txt"), Made(t, "b.txt")); }, false,
     nullptr},
    {"standard output twice",
     [](const IoTest&) { return std::make_pair(std::string("-"), std::string("/dev/stdout")); }, false,
     "only one output can go to standard output (\"-\")"},
    {"the null device twice",
     [](const IoTest&) { return std::make_pair(std::string("/dev/null"), std::string("/dev/null")); }, false,
     nullptr},
    {"an output over the input",
     [](const IoTest& t) { return std::make_pair(Made(t, "capture.vcd"), t.In("capture.vcd")); }, true,
     "refusing to write {first}: it is the same file as the input capture"},
    {"an output through a link over the input",
     [](const IoTest& t) {
         // The link is made before its target, which is fine for a symbolic link; capture.vcd is
         // there by the time the check runs.
         fs::create_symlink("capture.vcd", t.In("link.vcd"));
         return std::make_pair(t.In("link.vcd"), Made(t, "capture.vcd"));
     },
     true, "refusing to write {first}: it is the same file as the input capture"},
    // One command may well read and write a pipe.
    {"a FIFO read and written",
     [](const IoTest& t) {
         mkfifo(t.In("fifo").c_str(), 0600);
         return std::make_pair(t.In("fifo"), t.In("fifo"));
     },
     true, nullptr},
    {"an output beside the input",
     [](const IoTest& t) { return std::make_pair(t.In("out.txt"), Made(t, "capture.vcd")); }, true, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Outputs, Pair, ::testing::ValuesIn(kPairs), testsupport::CaseName<PairCase>);

} // namespace
} // namespace iotest
