// The streamed, parted decode against the plain one: for every shape of
// capture, in every format it is drawn in, the plain run (the capture read
// whole first, one worker, each output written after the worker) is the
// reference, and every way of running the command the user has (one worker,
// parts on several, the default, a memory budget, standard input while it is
// still being written) must write the same bytes to every output (with both
// data lines, and with one, the export then the CSV), end within a bound,
// and never exit 0 with less. Each run is repeated to shake out
// races: VORNAK_SOAK_REPEATS sets how often (scripts/soak runs it long),
// VORNAK_SOAK_SCALE how much traffic each shape holds, VORNAK_SOAK_SEED the
// seed the shapes are drawn from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/cli/CliFixture.h"
#include "support/SoakShapes.h"

namespace soak {
namespace {

using clitest::Outcome;
using clitest::Snapshot;

U64 FromEnvironment(const char* name, U64 otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : otherwise;
}

// Under a sanitizer every run is several times slower: fewer of them.
U64 Repeats() { return FromEnvironment("VORNAK_SOAK_REPEATS", clitest::UnderSanitizer() ? 1 : 2); }
double Scale() {
    const char* text = std::getenv("VORNAK_SOAK_SCALE");
    return text != nullptr && *text != '\0' ? std::strtod(text, nullptr) : 1.0;
}
int Bound() { return static_cast<int>(FromEnvironment("VORNAK_SOAK_BOUND", 600)); }
U64 Seed() { return FromEnvironment("VORNAK_SOAK_SEED", 1); }

// Every output decode writes, to files of a run's own folder.
const std::vector<std::pair<std::string, std::string>> kOutputs = {
    {"--frames", "f.jsonl"},  {"--markers", "m.jsonl"},      {"--bubbles", "b.txt"},
    {"--tabular", "tab.txt"}, {"--transactions", "x.jsonl"}, {"--rf", "rf.jsonl"},
    {"--pcap", "rf.pcapng"},  {"--findings", "fi.jsonl"}};

// The ways of running a decode that must all write what the plain run does
// (small stretches: the outputs written in stretches cut at nearly every
// packet).
struct Way {
    std::string name;
    std::vector<std::string> args;
};
const std::vector<Way> kWays = {
    {"one worker", {"--workers", "1"}},
    {"3 workers, small parts and stretches",
     {"--workers", "3", "--part-edges", "2000", "--stretch-frames", "7"}},
    {"8 workers", {"--workers", "8"}},
    {"the default", {}},
    {"8 workers under a 24 MiB budget", {"--workers", "8", "--max-memory", "24M"}},
};

class Soak : public clitest::Cli, public ::testing::WithParamInterface<std::string> {
  protected:
    // One decode into a folder of its own: its files, standard output,
    // standard error and status, by name. `exportTo` is "-" or a file name.
    Snapshot Decode(const std::vector<std::string>& input, const std::vector<std::string>& way,
                    const std::string& exportTo, const clitest::Streams& streams = clitest::Streams()) {
        const std::string folder = "run" + std::to_string(++mRuns);
        EXPECT_EQ(mkdir(InWork(folder).c_str(), 0700), 0);
        std::vector<std::string> args = {"decode"};
        args.insert(args.end(), input.begin(), input.end());
        args.insert(args.end(), way.begin(), way.end());
        args.insert(args.end(), {"--export", exportTo == "-" ? "-" : folder + "/" + exportTo});
        for (const auto& [option, file] : kOutputs)
            args.insert(args.end(), {option, folder + "/" + file});
        clitest::Streams bounded = streams;
        bounded.hangGuardSeconds = Bound();
        const Outcome outcome = Run(args, bounded);
        Snapshot s = clitest::Take(InWork(folder));
        std::filesystem::remove_all(InWork(folder));
        if (exportTo == "-") s["t.txt"] = outcome.out;
        s["(status)"] = outcome.hung ? "hung" : std::to_string(outcome.status);
        s["(stderr)"] = outcome.err;
        return s;
    }

    // A run under a budget may be refused, plainly, with no file written
    // (what already went to standard output stays, whole lines of what the
    // reference wrote); any other run must write exactly what it did.
    static void ExpectAsReference(const Snapshot& reference, const Snapshot& run, bool budget) {
        if (budget && run.at("(status)") == "2") {
            EXPECT_NE(run.at("(stderr)").find("memory budget"), std::string::npos) << run.at("(stderr)");
            for (const auto& [name, bytes] : run)
                EXPECT_TRUE(name[0] == '(' || name == "t.txt" || bytes.empty())
                    << "a refused run left " << name << " behind";
            const auto out = run.find("t.txt");
            if (out != run.end() && !out->second.empty()) {
                EXPECT_EQ(out->second.back(), '\n') << "a cut line on standard output";
                EXPECT_EQ(reference.at("t.txt").compare(0, out->second.size(), out->second), 0)
                    << "standard output is not the start of the transcript";
            }
            return;
        }
        for (const auto& [name, bytes] : reference) {
            if (name == "rf.pcapng" && run.count(name) == 0) continue;
            const auto found = run.find(name);
            ASSERT_TRUE(found != run.end()) << name << " is missing";
            EXPECT_TRUE(found->second == bytes)
                << name << " differs: " << found->second.size() << " bytes against " << bytes.size()
                << (name[0] == '(' ? ": " + found->second : "");
        }
    }

    // Standard input fed from another thread in pieces of every size, with
    // pauses, as a logic analyzer's program writes it.
    Snapshot DecodeFed(const std::string& file, std::vector<std::string> input) {
        const std::string fifo = InWork("live.fifo");
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::thread feeder([&] {
            std::ifstream in(file, std::ios::binary);
            // Not blocking until the command opens it, so that one that never
            // does cannot hold the test.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Bound());
            int out = -1;
            while ((out = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (out >= 0) fcntl(out, F_SETFL, 0);
            Drawing sizes(7);
            std::vector<char> piece(1 << 18);
            while (out >= 0 && in) {
                in.read(piece.data(), static_cast<std::streamsize>(1 + sizes.Random(piece.size())));
                for (std::streamsize done = 0, n; done < in.gcount(); done += n)
                    if ((n = write(out, piece.data() + done, static_cast<std::size_t>(in.gcount() - done))) <=
                        0)
                        return close(out), void();
                if (sizes.Random(8) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (out >= 0) close(out);
        });
        clitest::Streams streams;
        streams.in = fifo;
        input.front() = "-";
        input.push_back("--follow");
        Snapshot s = Decode(input, {}, "-", streams);
        feeder.join();
        std::filesystem::remove(fifo);
        // The pcapng names its capture, here standard input.
        s.erase("rf.pcapng");
        return s;
    }

    int mRuns = 0;
};

TEST_P(Soak, EveryWayMatchesThePlainRun) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<Shape> shapes = Shapes(Scale());
    const auto shape =
        std::find_if(shapes.begin(), shapes.end(), [](const Shape& s) { return s.name == GetParam(); });
    ASSERT_NE(shape, shapes.end());
    const U64 repeats = Repeats();
    for (const Format format : shape->formats) {
        SCOPED_TRACE(shape->name + "." + FormatName(format));
        const std::string path = WriteShape(*shape, format, Seed(), Work());
        std::vector<std::string> input = {path};
        for (const std::string& arg : ReadArguments(*shape, format))
            input.push_back(arg);
        std::vector<std::string> plain = {"--unstreamed"};
        const Snapshot reference = Decode(input, plain, "t.txt");
        ASSERT_EQ(reference.at("(status)"), "0") << reference.at("(stderr)");
        EXPECT_GT(reference.at("f.jsonl").size(), 0u) << "the shape decodes to nothing";
        // With one data line the export is the CSV, and the bubbles show one line.
        std::vector<std::string> oneLine = input;
        *(std::find(oneLine.begin(), oneLine.end(), "--miso") + 1) = "none";
        const Snapshot csvReference = Decode(oneLine, plain, "t.txt");
        ASSERT_EQ(csvReference.at("(status)"), "0") << csvReference.at("(stderr)");
        for (U64 repeat = 0; repeat < repeats; ++repeat) {
            const std::string exportTo = repeat % 2 == 0 ? "t.txt" : "-";
            for (const Way& way : kWays) {
                SCOPED_TRACE(way.name + ", run " + std::to_string(repeat + 1));
                const bool budget = way.name.find("budget") != std::string::npos;
                ExpectAsReference(reference, Decode(input, way.args, exportTo), budget);
                // The CSV shares its stretches with the bubbles and the tabular
                // text, run at every repeat: once is enough for its own rows.
                if (budget || repeat > 0) continue;
                SCOPED_TRACE("the CSV export");
                ExpectAsReference(csvReference, Decode(oneLine, way.args, exportTo), false);
            }
            if (format == Format::Raw) {
                SCOPED_TRACE("standard input with --follow, run " + std::to_string(repeat + 1));
                ExpectAsReference(reference, DecodeFed(path, input), false);
            }
            if (HasFailure()) return;
        }
        std::filesystem::remove(path);
    }
}

// A budget is a promise about memory, never a reason to wait: under any
// budget, on any number of workers, a decode ends with every output whole
// or is refused with the budget's message, within the bound.
TEST_F(Soak, EveryBudgetEndsWholeOrIsRefused) {
    const std::vector<Shape> shapes = Shapes(Scale());
    for (const char* name : {"mixed", "quiet_before"}) {
        const Shape& shape =
            *std::find_if(shapes.begin(), shapes.end(), [&](const Shape& s) { return s.name == name; });
        for (const Format format : {Format::Raw, Format::Sigrok}) {
            const std::string path = WriteShape(shape, format, Seed() + 2, Work());
            std::vector<std::string> input = {path};
            for (const std::string& arg : ReadArguments(shape, format))
                input.push_back(arg);
            const Snapshot reference = Decode(input, {"--unstreamed"}, "t.txt");
            ASSERT_EQ(reference.at("(status)"), "0") << reference.at("(stderr)");
            bool some = false;
            for (const char* budget : {"4M", "8M", "12M", "16M", "32M", "64M", "160M"}) {
                for (const char* workers : {"1", "3", "8"}) {
                    SCOPED_TRACE(std::string(name) + "." + FormatName(format) + " under " + budget + " on " +
                                 workers + " workers");
                    const Snapshot run =
                        Decode(input, {"--max-memory", budget, "--workers", workers}, "t.txt");
                    some = some || run.at("(status)") == "0";
                    ExpectAsReference(reference, run, true);
                }
            }
            EXPECT_TRUE(some) << "no budget let the decode through";
            std::filesystem::remove(path);
        }
    }
}

std::vector<std::string> ShapeNames() {
    std::vector<std::string> names;
    for (const Shape& shape : Shapes(1))
        names.push_back(shape.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Shape, Soak, ::testing::ValuesIn(ShapeNames()),
                         [](const ::testing::TestParamInfo<std::string>& shape) { return shape.param; });

} // namespace
} // namespace soak
