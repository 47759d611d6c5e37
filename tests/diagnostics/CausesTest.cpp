// A TRF7970A capture gone wrong on the bench: probes swapped, the firmware
// in the wrong SPI mode, sampled too slowly. Each gets the finding that names
// the cause, first. The capture is the bundled example, changed as each
// mistake would change it; the sessions and the chip model are not involved.
#include <filesystem>

#include "DiagnosticsFixture.h"
#include "host/capture/CaptureReader.h"

namespace diagtest {
namespace {

const std::string kExample = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso15693-inventory.sr";

std::shared_ptr<sdkhost::Capture> Example() { return vornak::ReadCapture(kExample, {}); }

std::size_t LineNamed(const sdkhost::Capture& c, const std::string& name) {
    for (std::size_t i = 0; i < c.lines.size(); ++i)
        if (c.lines[i].name == name) return i;
    ADD_FAILURE() << "no line " << name;
    return 0;
}

// The levels every `factor`-th sample, as an analyzer that slow would record them.
std::shared_ptr<sdkhost::Capture> Resampled(const sdkhost::Capture& c, U64 factor) {
    auto out = std::make_shared<sdkhost::Capture>(c);
    out->sampleRate = static_cast<U32>(c.sampleRate / factor);
    out->sampleCount = (c.sampleCount + factor - 1) / factor;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        std::vector<U64> kept;
        for (U64 t : c.lines[i].transitions) {
            const U64 at = (t + factor - 1) / factor;
            if (!kept.empty() && kept.back() == at)
                kept.pop_back(); // two changes between two samples are never seen
            else if (at > 0 && at < out->sampleCount)
                kept.push_back(at);
        }
        out->lines[i].transitions = kept;
    }
    return out;
}

TEST(Causes, SwappedDataLinesAreNamed) {
    if (!std::filesystem::exists(kExample)) GTEST_SKIP() << kExample << " is not there";
    auto c = Example();
    std::swap(c->lines[LineNamed(*c, "MOSI")].name, c->lines[LineNamed(*c, "MISO")].name);
    const diag::Diagnosis d = DiagnoseCapture(c);
    ASSERT_FALSE(d.findings.empty());
    EXPECT_EQ(d.findings.front().rule, "mosi-miso-swapped") << Listing(d);
    EXPECT_GT(d.withheld, 0u);
}

TEST(Causes, DataChangingJustAfterTheSamplingEdgeIsNamedWithTheModeToDecodeIn) {
    if (!std::filesystem::exists(kExample)) GTEST_SKIP() << kExample << " is not there";
    auto c = Example();
    // Mode 1 at 24 MHz with a 2 MHz clock: MOSI changes on the rising edge;
    // a sample past the falling edge, 7 samples on, is where mode 0 puts it.
    sdkhost::CaptureLine& mosi = c->lines[LineNamed(*c, "MOSI")];
    std::vector<U64> later;
    for (U64 t : mosi.transitions)
        later.push_back(t + 7);
    mosi.transitions = later;
    const diag::Diagnosis d = DiagnoseCapture(c);
    ASSERT_GE(d.findings.size(), 2u) << Listing(d);
    EXPECT_EQ(d.findings[0].rule, "decode-mode") << Listing(d);
    EXPECT_NE(d.findings[0].message.find("--mode 0"), std::string::npos) << d.findings[0].message;
    EXPECT_EQ(d.findings[1].rule, "spi-mode") << Listing(d);
}

TEST(Causes, TheRightCaptureDecodedInAnotherModeGetsTheModeItNeeds) {
    if (!std::filesystem::exists(kExample)) GTEST_SKIP() << kExample << " is not there";
    vornak::SettingsOptions settings;
    settings.mode = 0;
    const diag::Diagnosis d = DiagnoseCapture(Example(), settings);
    ASSERT_FALSE(d.findings.empty());
    EXPECT_EQ(d.findings.front().rule, "decode-mode") << Listing(d);
    EXPECT_NE(d.findings.front().message.find("--mode 1"), std::string::npos) << d.findings.front().message;
    EXPECT_FALSE(Has(d, "spi-mode")) << Listing(d);
}

TEST(Causes, ThreeMegahertzSamplingIsNamedWithTheClock) {
    if (!std::filesystem::exists(kExample)) GTEST_SKIP() << kExample << " is not there";
    const diag::Diagnosis d = DiagnoseCapture(Resampled(*Example(), 8));
    ASSERT_FALSE(d.findings.empty());
    EXPECT_EQ(d.findings.front().rule, "sample-rate") << Listing(d);
    EXPECT_NE(d.findings.front().message.find("3 MHz"), std::string::npos) << d.findings.front().message;
}

TEST(Causes, TheExampleAsItIsShowsNoCauseOfTheBus) {
    if (!std::filesystem::exists(kExample)) GTEST_SKIP() << kExample << " is not there";
    const diag::Diagnosis d = DiagnoseCapture(Example());
    for (const diag::Finding& f : d.findings)
        EXPECT_FALSE(f.bus) << Listing(d);
}

TEST(Seed, TheModelSaysWhenItGuessed) {
    trf::ChipModel model;
    model.Assume(0x88);
    EXPECT_TRUE(model.Mode().assumed);
    EXPECT_EQ(model.Mode().protocol, rf::Protocol::Iso14443A);
    EXPECT_FALSE(model.Mode().chipChecksRxCrc);
    trf::Transaction write;
    write.kind = trf::TransactionKind::Write;
    write.code = 0x01;
    trf::DataByte byte;
    byte.reg = 0x01;
    byte.value = 0x02;
    write.data.push_back(byte);
    std::vector<trf::RfFrame> frames;
    model.Apply(write, frames);
    EXPECT_FALSE(model.Mode().assumed);
    EXPECT_EQ(model.Mode().protocol, rf::Protocol::Iso15693);
}

} // namespace
} // namespace diagtest
