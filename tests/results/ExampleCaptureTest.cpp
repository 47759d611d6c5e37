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

std::string Transcript(const std::string& capture, const vornak::SettingsOptions& settings) {
    vornak::DecodeSession session(std::string(VORNAK_BIN_DIR) + "/libvornak.so");
    session.Open(capture, vornak::ReadOptions{}, true);
    vornak::ApplySettings(session, settings);
    const std::string out = ::testing::TempDir() + "results_example.txt";
    vornak::DecodePlan plan;
    plan.Ask(vornak::Output::Export, out);
    plan.Run(session, vornak::OutputOptions{}, vornak::NeverStop());
    const std::string text = ReadFile(out);
    std::remove(out.c_str());
    return text;
}

TEST_P(ExampleCapture, DecodesToItsTranscript) {
    const std::string capture = std::string(VORNAK_SOURCE_DIR) + "/examples/" + GetParam().capture;
    ASSERT_TRUE(std::filesystem::exists(capture)) << "a bundled example is missing: " << capture;
    ExpectGolden(Transcript(capture, vornak::SettingsOptions{}), GetParam().golden);
}

// The data changes between the clock's edges, as a chip drives it: decoded
// in the wrong phase (mode 0, sampled on the rising edge) every bit is read
// one edge late, so the first byte, 0x83 (Software Initialization), reads
// as 0x41 (a read of ISO Control).
TEST_P(ExampleCapture, DecodedInTheWrongPhaseShowsBitsReadLate) {
    const std::string capture = std::string(VORNAK_SOURCE_DIR) + "/examples/" + GetParam().capture;
    ASSERT_TRUE(std::filesystem::exists(capture)) << "a bundled example is missing: " << capture;
    vornak::SettingsOptions wrong;
    wrong.mode = 0;
    const std::string late = Transcript(capture, wrong);
    EXPECT_NE(late, Transcript(capture, vornak::SettingsOptions{}));
    EXPECT_NE(late.substr(0, late.find('\n')).find("  41  "), std::string::npos) << late.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Bundled, ExampleCapture,
    ::testing::Values(ExampleCase{"trf7970a-iso15693-inventory.sr", "example-iso15693-inventory.txt"},
                      ExampleCase{"trf7970a-iso15693-inventory.vcd", "example-iso15693-inventory-vcd.txt"},
                      ExampleCase{"trf7970a-init-idle.sr", "example-init-idle.txt"},
                      ExampleCase{"trf7970a-iso14443a-reqa.sr", "example-iso14443a-reqa.txt"}),
    [](const auto& param) {
        std::string name = param.param.capture;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

} // namespace
} // namespace resultstest
