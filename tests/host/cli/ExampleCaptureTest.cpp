// The bundled example captures, decoded by the built command as the README
// shows them (`vornak decode examples/X`): the transcript on standard output
// is the golden file's, byte for byte. The VCD and the .sr of a session hold
// the same waveform, at 1 GHz and 24 MHz. Every capture in examples/ has a
// row, and a row whose capture or golden file is missing fails: they are
// part of the project, not something a machine may lack.
#include <filesystem>
#include <set>

#include "CliFixture.h"
#include "support/ResultsFixture.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(VORNAK_SOURCE_DIR) + "/examples/";
const std::string kGoldens = std::string(VORNAK_SOURCE_DIR) + "/tests/golden/results/";

struct Example {
    const char* capture;
    const char* golden;
};

const std::vector<Example> kBundled = {
    {"trf7970a-init-idle.sr", "example-init-idle.txt"},
    {"trf7970a-init-idle.vcd", "example-init-idle.txt"},
    {"trf7970a-iso14443a-reqa.sr", "example-iso14443a-reqa.txt"},
    {"trf7970a-iso14443a-reqa.vcd", "example-iso14443a-reqa.txt"},
    {"trf7970a-iso15693-inventory.sr", "example-iso15693-inventory.txt"},
    // Single precision gives one interval a last digit of its own at 1 GHz.
    {"trf7970a-iso15693-inventory.vcd", "example-iso15693-inventory-vcd.txt"},
};

class ExampleCapture : public Cli, public ::testing::WithParamInterface<Example> {};

TEST_P(ExampleCapture, DecodesToItsGoldenTranscript) {
    const std::string capture = kExamples + GetParam().capture;
    ASSERT_TRUE(fs::is_regular_file(capture)) << capture << " is missing";
    ASSERT_TRUE(fs::is_regular_file(kGoldens + GetParam().golden)) << GetParam().golden << " is missing";
    const Outcome o = Run({"decode", capture});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    resultstest::ExpectGolden(o.out, GetParam().golden);
}

// The data changes between the clock's edges, as a chip drives it: decoded
// in the wrong phase (mode 0, sampled on the rising edge) every bit is read
// one edge late, so the first byte, 0x83 (Software Initialization), reads
// as 0x41 (a read of ISO Control).
TEST_P(ExampleCapture, DecodedInTheWrongPhaseShowsBitsReadLate) {
    const std::string capture = kExamples + GetParam().capture;
    ASSERT_TRUE(fs::is_regular_file(capture)) << capture << " is missing";
    const Outcome right = Run({"decode", capture});
    const Outcome late = Run({"decode", capture, "--mode", "0"});
    ASSERT_EQ(late.status, 0) << late.err;
    EXPECT_NE(late.out, right.out);
    EXPECT_NE(late.out.substr(0, late.out.find('\n')).find("  41  "), std::string::npos)
        << late.out.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(Bundled, ExampleCapture, ::testing::ValuesIn(kBundled), [](const auto& param) {
    std::string name = param.param.capture;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

TEST(ExampleCaptures, EveryBundledCaptureAndExampleGoldenHasARow) {
    std::set<std::string> captures, goldens;
    for (const Example& e : kBundled) {
        captures.insert(e.capture);
        goldens.insert(e.golden);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(kExamples)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext == ".sr" || ext == ".vcd") {
            EXPECT_EQ(captures.count(name), 1u) << name << " has no row";
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(kGoldens)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("example-", 0) == 0) {
            EXPECT_EQ(goldens.count(name), 1u) << name << " has no row";
        }
    }
}

} // namespace
} // namespace clitest
