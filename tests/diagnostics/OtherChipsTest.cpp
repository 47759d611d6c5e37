// SPI captures of other chips, decoded the way their files were made, are
// said not to be TRF7970A traffic.
#include <algorithm>
#include <filesystem>

#include "DiagnosticsFixture.h"
#include "diagnostics/BusRules.h"
#include "host/capture/CaptureReader.h"
#include "host/cli/ChannelMap.h"

namespace diagtest {
namespace {

namespace fs = std::filesystem;

bool Flag(const std::string& name, const std::string& key) {
    const std::size_t at = name.find("_" + key);
    return at != std::string::npos && name[at + key.size() + 1] == '1';
}

// The settings a capture's name gives (allmodes) or its lines show (word
// widths: the bits from the name, the mode from the lines).
vornak::SettingsOptions SettingsFor(const fs::path& file) {
    const std::string name = file.filename().string();
    vornak::SettingsOptions settings;
    settings.lsbFirst = name.find("_lsbfirst") != std::string::npos;
    settings.enableActiveHigh = name.find("_csactivehigh") != std::string::npos;
    if (name.find("cpol") != std::string::npos) {
        settings.mode = (Flag(name, "cpol") ? 2 : 0) + (Flag(name, "cpha") ? 1 : 0);
        return settings;
    }
    // Words wider than the plug-in's 64 bits are decoded as 64.
    settings.bits = std::min(64u, static_cast<unsigned>(std::stoul(name)));
    const auto capture = vornak::ReadCapture(file.string(), {});
    auto index = [&](vornak::SpiLine line) -> int {
        const Channel c = vornak::MapOneChannel(*capture, line, "");
        return c == UNDEFINED_CHANNEL ? -1 : static_cast<int>(c.mChannelIndex);
    };
    diag::BusShape shape;
    shape.mosi = index(vornak::SpiLine::Mosi);
    shape.clock = index(vornak::SpiLine::Clock);
    shape.enable = index(vornak::SpiLine::Enable);
    if (const std::optional<int> mode = diag::MeasureMode(*capture, shape).Mode()) settings.mode = *mode;
    return settings;
}

TEST(OtherChips, AreSaidNotToBeTrf7970aTraffic) {
    const std::string shared = SharedFolder();
    if (shared.empty() || !fs::is_directory(shared + "/captures/spi")) GTEST_SKIP() << "no shared captures";
    int seen = 0;
    for (const char* folder : {"allmodes", "wordwidths"}) {
        for (const auto& entry : fs::directory_iterator(shared + "/captures/spi/" + folder)) {
            if (entry.path().extension() != ".sr") continue;
            SCOPED_TRACE(entry.path().filename().string());
            vornak::SettingsOptions settings = SettingsFor(entry.path());
            // The 9-bit capture has no MISO.
            if (entry.path().filename().string().rfind("9bit", 0) == 0) settings.channels.miso = "none";
            const diag::Diagnosis d = DiagnoseFile(entry.path().string(), settings);
            EXPECT_TRUE(Has(d, "not-trf7970a")) << Listing(d);
            ++seen;
        }
    }
    EXPECT_GT(seen, 50);
}

} // namespace
} // namespace diagtest
