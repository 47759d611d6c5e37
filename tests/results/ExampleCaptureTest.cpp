// The bundled example captures, decoded end to end as `vornak decode` does:
// reader, worker, transcript. The VCD and the .sr of a session hold the same
// waveform, at 1 GHz and 24 MHz.
#include <filesystem>

#include "ResultsFixture.h"
#include "host/cli/SettingsOptions.h"
#include "host/session/DecodePlan.h"
#include "host/session/DecodeSession.h"

namespace resultstest {
namespace {

struct ExampleCase {
    const char* capture;
    const char* golden;
};

class ExampleCapture : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleCapture, DecodesToItsTranscript) {
    const std::string capture = std::string(VORNAK_SOURCE_DIR) + "/examples/" + GetParam().capture;
    // Tells a missing file apart from a capture that fails to decode, and stops before the session
    // is made.
    ASSERT_TRUE(std::filesystem::exists(capture)) << "a bundled example is missing: " << capture;
    vornak::DecodeSession session(std::string(VORNAK_BIN_DIR) + "/libvornak.so");
    session.Open(capture, vornak::ReadOptions{}, true);
    // Default options: the examples have to decode with no setting given.
    vornak::ApplySettings(session, vornak::SettingsOptions{});
    const std::string out = ::testing::TempDir() + "results_example.txt";
    vornak::DecodePlan plan;
    plan.Ask(vornak::Output::Export, out);
    plan.Run(session, vornak::OutputOptions{}, vornak::NeverStop());
    ExpectGolden(ReadFile(out), GetParam().golden);
    std::remove(out.c_str());
}

// The inventory is listed in both formats, each with a golden file of its own: a sample is 1 ns in
// one and about 41.67 ns in the other, so edges need not fall on the same times.
INSTANTIATE_TEST_SUITE_P(
    Bundled, ExampleCapture,
    ::testing::Values(ExampleCase{"trf7970a-iso15693-inventory.sr", "example-iso15693-inventory.txt"},
                      ExampleCase{"trf7970a-iso15693-inventory.vcd", "example-iso15693-inventory-vcd.txt"},
                      ExampleCase{"trf7970a-init-idle.sr", "example-init-idle.txt"},
                      ExampleCase{"trf7970a-iso14443a-reqa.sr", "example-iso14443a-reqa.txt"}),
    [](const auto& param) {
        // GoogleTest takes letters, digits and underscores in these names, and no name twice.
        // trf7970a-init-idle.sr becomes trf7970a_init_idle_sr; the kept extension tells the .sr
        // and .vcd cases apart.
        std::string name = param.param.capture;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

} // namespace
} // namespace resultstest
