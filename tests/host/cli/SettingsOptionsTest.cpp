// The settings options driving an analyzer's dialog in process, as the
// decode commands use them.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SimpleArchive.h>
#include <host/AnalyzerHost.h>

#include "host/cli/ExitStatus.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "plugin/Vornak.h"

namespace {

using vornak::SettingsOptions;
using vornak::SpiLine;

// Records which lines were asked for and answers with fixed channels.
struct FakeMap {
    // Kept in the order of the calls; the tests check both how many lines were asked for and which
    // came when.
    std::vector<std::pair<SpiLine, std::string>> calls;
    // Records the call before answering, then returns no channel for "none", channel 5 for "5",
    // and a fixed default for empty text, which stands for an option not given. Other text that
    // doesn't start with a number makes std::stoul throw.
    Channel operator()(SpiLine line, const std::string& text) {
        calls.emplace_back(line, text);
        if (text == "none") return UNDEFINED_CHANNEL;
        if (!text.empty()) return Channel(0, static_cast<U32>(std::stoul(text)));
        // The defaults 10 to 13 lie above the channel numbers the tests give themselves, so a
        // field holding one of them shows that the default was used.
        switch (line) {
        case SpiLine::Mosi:
            return Channel(0, 10);
        case SpiLine::Miso:
            return Channel(0, 11);
        case SpiLine::Clock:
            return Channel(0, 12);
        case SpiLine::Enable:
            return Channel(0, 13);
        }
        return UNDEFINED_CHANNEL;
    }
};

class ApplyTest : public ::testing::Test {
  protected:
    // The cast is unchecked and holds because the host is built on a Vornak analyzer.
    VornakSettings& Settings() { return *static_cast<VornakSettings*>(host.GetSettings()); }
    void Apply(const SettingsOptions& options) {
        // The lambda goes through this, so the calls are recorded in the fixture's own map and not
        // in a copy of it.
        options.Apply(host, [this](SpiLine l, const std::string& t) { return map(l, t); });
    }
    // The CommandError an Apply throws, as status and message.
    std::pair<int, std::string> Refusal(const SettingsOptions& options) {
        // Only CommandError counts as a refusal; an exception of another type escapes and fails
        // the test.
        try {
            Apply(options);
        } catch (const vornak::CommandError& e) {
            return {vornak::ExitStatusOf(e), e.what()};
        }
        return {0, "<accepted>"};
    }
    // The name depends on the test alone, so a second call within one test overwrites the first
    // file.
    std::string WriteFile(const std::string& text) {
        const std::string path = ::testing::TempDir() + "apply_settings_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vset";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The host is constructed from the analyzer, so the analyzer must be declared first; it is
    // then also destroyed last.
    Vornak analyzer;
    sdkhost::AnalyzerHost host{analyzer};
    FakeMap map;
};

TEST_F(ApplyTest, WithoutASettingsFileMapsAllFourLinesAndSelectsTheModes) {
    SettingsOptions options;
    options.channels.miso = "none";
    options.bits = 16;
    options.lsbFirst = true;
    // Mode 2 is 2 * 1 + 0: the clock idles high and data is sampled on the leading edge, as
    // checked below.
    options.mode = 2;
    options.enableActiveHigh = true;
    Apply(options);
    ASSERT_EQ(map.calls.size(), 4u);
    EXPECT_EQ(map.calls[0], std::make_pair(SpiLine::Mosi, std::string()));
    EXPECT_EQ(map.calls[1], std::make_pair(SpiLine::Miso, std::string("none")));
    EXPECT_EQ(map.calls[3], std::make_pair(SpiLine::Enable, std::string()));
    const VornakSettings& s = Settings();
    EXPECT_EQ(s.mMosiChannel, Channel(0, 10));
    EXPECT_EQ(s.mMisoChannel, UNDEFINED_CHANNEL);
    EXPECT_EQ(s.mClockChannel, Channel(0, 12));
    EXPECT_EQ(s.mBitsPerWord, 16u);
    EXPECT_EQ(s.mBitOrder, AnalyzerEnums::LsbFirst);
    EXPECT_EQ(s.mClockIdleState, BIT_HIGH);
    EXPECT_EQ(s.mSampleEdge, AnalyzerEnums::LeadingEdge);
    EXPECT_EQ(s.mEnableActiveLevel, BIT_HIGH);
    EXPECT_TRUE(sdkhost::Access::Channels(s)[0].used);
    EXPECT_FALSE(sdkhost::Access::Channels(s)[1].used);
}

TEST_F(ApplyTest, ASettingsFileKeepsTheLinesNotGivenAndTheModesNotGiven) {
    VornakSettings saved;
    saved.mMosiChannelInterface->SetChannel(Channel(0, 1));
    saved.mMisoChannelInterface->SetChannel(Channel(0, 2));
    saved.mClockChannelInterface->SetChannel(Channel(0, 3));
    saved.mBitsPerWordInterface->SetNumber(12);
    saved.mClockIdleStateInterface->SetNumber(1);
    // The values set on the interfaces must be accepted into the settings before SaveSettings
    // writes them out.
    ASSERT_TRUE(saved.SetSettingsFromInterfaces());
    SettingsOptions options;
    // The added newline also checks that a line end after the archive doesn't stop it from
    // loading.
    options.settingsFile = WriteFile(std::string(saved.SaveSettings()) + "\n");
    options.channels.enable = "7";
    options.cpha = 0;
    Apply(options);
    // With a settings file, lines without an option must not be asked for at all; otherwise the
    // defaults 10 to 12 would replace the channels 1 to 3 from the file.
    ASSERT_EQ(map.calls.size(), 1u);
    EXPECT_EQ(map.calls[0].first, SpiLine::Enable);
    const VornakSettings& s = Settings();
    EXPECT_EQ(s.mMosiChannel, Channel(0, 1));
    EXPECT_EQ(s.mClockChannel, Channel(0, 3));
    EXPECT_EQ(s.mEnableChannel, Channel(0, 7));
    EXPECT_EQ(s.mBitsPerWord, 12u);
    EXPECT_EQ(s.mClockIdleState, BIT_HIGH);
    EXPECT_EQ(s.mSampleEdge, AnalyzerEnums::LeadingEdge);
}

struct RefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*set)(SettingsOptions&);
    std::vector<std::string> mentions;
};

// Each entry changes fresh options only as far as its reason needs. With MOSI and MISO both on 4,
// for example, clock and enable still get 12 and 13, so the data lines are the only clash.
const std::vector<RefusalCase> kRefusals = {
    {"two lines on one channel",
     [](SettingsOptions& o) { o.channels.miso = o.channels.mosi = "4"; },
     {"Please select different channels for each input."}},
    {"no data line",
     [](SettingsOptions& o) { o.channels.miso = o.channels.mosi = "none"; },
     {"Please select at least one input for either MISO or MOSI."}},
    {"clock left unassigned", [](SettingsOptions& o) { o.channels.clock = "none"; }, {"Clock", "--clock"}},
    {"word width 65", [](SettingsOptions& o) { o.bits = 65; }, {"--bits 65", "1 to 64"}},
    {"word width 0", [](SettingsOptions& o) { o.bits = 0; }, {"--bits 0", "1 to 64"}},
    {"clock polarity 2", [](SettingsOptions& o) { o.cpol = 2; }, {"--cpol 2", "0 or 1"}},
    {"clock phase -1", [](SettingsOptions& o) { o.cpha = -1; }, {"--cpha -1", "0 or 1"}},
    {"mode 4", [](SettingsOptions& o) { o.mode = 4; }, {"--mode 4", "0 to 3"}},
    {"mode against cpol",
     [](SettingsOptions& o) {
         // Mode 1 means polarity 0 and phase 1, so polarity 1 contradicts it.
         o.mode = 1;
         o.cpol = 1;
     },
     {"--mode 1", "--cpol 1"}},
    {"mode against cpha",
     [](SettingsOptions& o) {
         // Mode 3 means polarity 1 and phase 1, so phase 0 contradicts it.
         o.mode = 3;
         o.cpha = 0;
     },
     {"--mode 3", "--cpha 0"}},
    {"missing settings file",
     [](SettingsOptions& o) { o.settingsFile = "/nonexistent/dir/x.vset"; },
     {"/nonexistent/dir/x.vset"}},
};

// All cases run against the same host, so anything a refused call left in the fields would still
// be there for the cases after it.
TEST_F(ApplyTest, RefusalsAreBadInputNamingTheReasonAndLeaveTheFieldsAlone) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        SettingsOptions options;
        c.set(options);
        const auto [status, message] = Refusal(options);
        EXPECT_EQ(status, vornak::kExitBadInput);
        for (const std::string& part : c.mentions)
            EXPECT_NE(message.find(part), std::string::npos) << message;
        // These are the values of a fresh dialog. In most cases the clock would be mapped to
        // channel 12, so settings stored before the refusal would show here.
        EXPECT_EQ(Settings().mClockChannel, UNDEFINED_CHANNEL);
        EXPECT_EQ(Settings().mBitsPerWord, 8u);
    }
}

TEST_F(ApplyTest, AForeignOrInvalidSettingsFileIsBadInputNamingFileAndReason) {
    // Writes a whole archive in the saved order, with only the tag and the word width to choose,
    // so each case below has exactly one thing wrong.
    const auto archive = [](const char* tag, U32 bits) {
        SimpleArchive a;
        a << tag;
        for (U32 i = 0; i < 4; ++i)
            a << Channel(0, i);
        a << S32{0};
        a << bits;
        a << S32{0};
        a << S32{1};
        a << S32{0};
        return std::string(a.GetString());
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {archive("SpiAnalyzer", 8), "doesn't belong to us"},
        {archive("VornakAnalyzer", 0), "holds invalid values"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        SettingsOptions options;
        options.settingsFile = WriteFile(text);
        const auto [status, message] = Refusal(options);
        EXPECT_EQ(status, vornak::kExitBadInput);
        EXPECT_NE(message.find(options.settingsFile), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
        // The file must be refused before any line is mapped. The map isn't cleared between the
        // cases, so this holds for all of them so far.
        EXPECT_TRUE(map.calls.empty());
    }
}

} // namespace
