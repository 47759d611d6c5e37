// The command framing in parts on several workers writes, for every output,
// the bytes one worker writes: the bundled examples and a long simulated
// capture, cut into parts of a few clock edges (a cut at nearly every rest of
// the enable line).
#include <sys/stat.h>

#include <filesystem>

#include "CliFixture.h"

namespace clitest {
namespace {

const std::vector<std::string> kOutputs = {
    "--export", "t.txt",     "--frames", "f.jsonl",        "--markers", "m.jsonl", "--bubbles",
    "b.txt",    "--tabular", "tab.txt",  "--transactions", "x.jsonl",   "--rf",    "rf.jsonl"};

// Every output of one decoding, by name, with what it printed.
Snapshot Outputs(const Outcome& outcome, const std::string& folder) {
    Snapshot s = Take(folder);
    s["(status)"] = std::to_string(outcome.status);
    s["(stdout)"] = outcome.out;
    s["(stderr)"] = outcome.err;
    return s;
}

class PartsCommand : public Cli {
  protected:
    // Decodes `capture` with `workers` into a folder of its own.
    Snapshot Decode(const std::string& capture, const std::vector<std::string>& extra,
                    const std::vector<std::string>& workers) {
        const std::string folder = "out" + std::to_string(++mRuns);
        std::vector<std::string> args = {"decode", capture};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), workers.begin(), workers.end());
        for (std::size_t i = 0; i < kOutputs.size(); ++i)
            args.push_back(i % 2 == 0 ? kOutputs[i] : folder + "/" + kOutputs[i]);
        EXPECT_EQ(mkdir(InWork(folder).c_str(), 0700), 0);
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return Outputs(outcome, InWork(folder));
    }
    void ExpectPartsAsOne(const std::string& capture, const std::vector<std::string>& extra = {}) {
        const Snapshot one = Decode(capture, extra, {"--workers", "1"});
        EXPECT_GT(one.at("t.txt").size(), 0u);
        for (const std::vector<std::string>& parts :
             {std::vector<std::string>{"--workers", "4", "--part-edges", "1"},
              std::vector<std::string>{"--workers", "3", "--part-edges", "37"}, std::vector<std::string>{}}) {
            SCOPED_TRACE(parts.empty() ? "default workers" : parts[1] + " workers, parts of " + parts[3]);
            const Snapshot parted = Decode(capture, extra, parts);
            for (const auto& [name, bytes] : one)
                EXPECT_TRUE(parted.count(name) == 1 && parted.at(name) == bytes) << name << " differs";
        }
    }
    int mRuns = 0;
};

TEST_F(PartsCommand, ExamplesWriteTheSameOutputsInParts) {
    const std::string examples = std::string(VORNAK_SOURCE_DIR) + "/examples";
    int decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".sr" && ext != ".vcd") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ExpectPartsAsOne(entry.path().string());
        ++decoded;
    }
    EXPECT_GE(decoded, 6);
}

TEST_F(PartsCommand, ALongSimulatedCaptureWritesTheSameOutputsInParts) {
    ASSERT_EQ(Run({"simulate", "--samples", "3000000", "-o", "sim.bin"}).status, 0);
    ExpectPartsAsOne("sim.bin", {"--format", "bin", "--rate", "10000000", "--mosi", "D0", "--miso", "D1",
                                 "--clock", "D2", "--enable", "D3"});
}

} // namespace
} // namespace clitest
