// The captures of real logic analyzers beside the project, and what their
// file names say about how they were made.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SdkTypes.h>

#include "settings/VornakSettings.h"
#include "support/ChannelLines.h"

namespace testsupport {

// The folder of SPI captures; absent on machines without them.
inline std::filesystem::path RealCaptures() {
    return std::filesystem::path(VORNAK_SOURCE_DIR) / ".." / "shared" / "captures" / "spi";
}

inline std::vector<std::filesystem::path> CapturesEndingIn(const std::filesystem::path& folder,
                                                           const std::string& suffix) {
    std::vector<std::filesystem::path> files;
    // A missing folder gives an empty list, where directory_iterator would throw.
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Strictly longer, so a file named by the suffix alone is passed over and the subtraction
        // cannot wrap.
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes each run visit the captures in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

struct NamedMode {
    std::string value;
    BitState cpol = BIT_LOW;
    AnalyzerEnums::Edge cpha = AnalyzerEnums::TrailingEdge;
    bool lsbFirst = false;
    BitState enableActive = BIT_LOW;
};

// "spi_0x5a6b_cpol0_cpha1_trigger_none_csactivehigh_ok.sr"
inline NamedMode ModeFromName(const std::string& name) {
    // Reads the one character after the key: in "_cpol0" the offset of 4 + 1 lands on the 0. A
    // missing key fails the test and counts as 0.
    auto flag = [&name](const std::string& key) {
        const std::size_t at = name.find("_" + key);
        EXPECT_NE(at, std::string::npos) << name << " names no " << key;
        return at != std::string::npos && name[at + key.size() + 1] == '1';
    };
    const std::size_t value = name.find("0x");
    NamedMode mode;
    // The example gives "0x5a6b". With no underscore after the value, the oversized length makes
    // substr run to the end of the name.
    mode.value = value == std::string::npos ? "" : name.substr(value, name.find('_', value) - value);
    mode.cpol = flag("cpol") ? BIT_HIGH : BIT_LOW;
    mode.cpha = flag("cpha") ? AnalyzerEnums::TrailingEdge : AnalyzerEnums::LeadingEdge;
    // These two parts are optional in a name; without them the mode is MSB first with enable
    // active low.
    mode.lsbFirst = name.find("_lsbfirst") != std::string::npos;
    mode.enableActive = name.find("_csactivehigh") != std::string::npos ? BIT_HIGH : BIT_LOW;
    return mode;
}

// The lines as mapped and the mode the name gives, written into the
// settings record.
inline void UseNamedMode(VornakSettings& s, const LineChannels& lines, const NamedMode& mode) {
    // Writes the channels and the mode only; the word width stays as the caller set it, since the
    // name's mode does not include it.
    s.mMosiChannel = lines.mosi;
    s.mMisoChannel = lines.miso;
    s.mClockChannel = lines.clock;
    s.mEnableChannel = lines.enable;
    s.mClockIdleState = mode.cpol;
    s.mSampleEdge = mode.cpha;
    s.mBitOrder = mode.lsbFirst ? AnalyzerEnums::LsbFirst : AnalyzerEnums::MsbFirst;
    s.mEnableActiveLevel = mode.enableActive;
}

} // namespace testsupport
