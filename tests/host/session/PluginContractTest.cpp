// What the host knows of the plug-in, held against the plug-in's own
// definitions and against the built plug-in as the host loads it.
#include <gtest/gtest.h>

#include <string>

#include <AnalyzerSettings.h>
#include <host/AnalyzerHost.h>

#include "framing/ClockMarkers.h"
#include "framing/FrameFlags.h"
#include "host/session/PluginContract.h"
#include "host/session/PluginLoader.h"
#include "settings/SettingsTexts.h"

namespace {

using namespace vornak;

// The host and the plug-in each have their own definitions of these values. Including both here
// makes a change on one side alone fail the test.
TEST(PluginContract, MatchesThePlugInsOwnDefinitions) {
    EXPECT_EQ(contract::kFrameError, FRAME_FLAG_ERROR);
    EXPECT_EQ(contract::kFramePacketFirst, FRAME_FLAG_PACKET_FIRST);
    EXPECT_EQ(contract::kFramePacketLast, FRAME_FLAG_PACKET_LAST);
    EXPECT_EQ(contract::kExportUserId, settings_text::kExportUserId);
    // Runs over the host's labels and compares the characters, not the pointers, since the two
    // tables are separate arrays.
    for (std::size_t i = 0; i < contract::kLineLabels.size(); ++i)
        EXPECT_STREQ(contract::kLineLabels[i], settings_text::ChannelLabels[i]);
    // Every sampling marker the worker can draw is one the host knows.
    for (const auto& row : framing::ClockMarkers)
        for (AnalyzerResults::MarkerType marker : row)
            EXPECT_TRUE(marker == contract::kSampleMarkers[0] || marker == contract::kSampleMarkers[1]);
}

TEST(PluginContract, MatchesTheBuiltPlugInsDialogAndExports) {
    // Declared in order of dependence: the host works on the analyzer, which comes from the
    // plug-in, and destruction runs in reverse, the host first.
    Plugin plugin(std::string(VORNAK_BIN_DIR) + "/libvornak.so");
    Plugin::AnalyzerPtr analyzer = plugin.Create();
    sdkhost::AnalyzerHost host(*analyzer);
    const AnalyzerSettings* settings = host.GetSettings();
    ASSERT_NE(settings, nullptr);
    const auto& interfaces = settings->GetInterfaces();
    // An ASSERT, because the loop and the bit-width lookup below index by these counts.
    ASSERT_EQ(interfaces.size(), contract::kChannelTitles.size() + contract::kModeListCount);
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        // The channel choosers come first and the number lists after them; ModeList values
        // therefore count from the end of the channel titles.
        if (i < contract::kChannelTitles.size()) {
            EXPECT_EQ(interfaces[i]->GetType(), INTERFACE_CHANNEL) << i;
            EXPECT_STREQ(interfaces[i]->GetTitle(), contract::kChannelTitles[i]);
        } else {
            EXPECT_EQ(interfaces[i]->GetType(), INTERFACE_NUMBER_LIST) << i;
        }
    }
    // The bit-width list is the one with 64 entries, where ModeList says.
    const auto* bits = static_cast<const AnalyzerSettingInterfaceNumberList*>(
        interfaces[contract::kChannelTitles.size() +
                   static_cast<std::size_t>(contract::ModeList::BitsPerWord)]);
    // The cast above is not checked at run time; it relies on the interface being a number list,
    // which the loop has just tested.
    EXPECT_EQ(bits->GetListboxNumbersCount(), 64u);
    const auto& announced = sdkhost::Access::Channels(*settings);
    // The sizes must agree before the labels are compared index by index, so the order of the
    // lines is part of the contract too.
    ASSERT_EQ(announced.size(), contract::kLineLabels.size());
    for (std::size_t i = 0; i < announced.size(); ++i)
        EXPECT_EQ(announced[i].label, contract::kLineLabels[i]);
    const auto& exports = sdkhost::Access::ExportOptions(*settings);
    // Exactly one export is expected: a second one in the plug-in would need the host to know its
    // id as well.
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].userId, contract::kExportUserId);
}

// The lines as the built plug-in's settings announce them once confirmed:
// an unassigned line has no channel, a line on another device no index.
TEST(PluginContract, AssignedLinesAreTheConfirmedChannels) {
    Plugin plugin(std::string(VORNAK_BIN_DIR) + "/libvornak.so");
    Plugin::AnalyzerPtr analyzer = plugin.Create();
    sdkhost::AnalyzerHost host(*analyzer);
    const auto& interfaces = host.GetSettings()->GetInterfaces();
    // The first number is the device and the second the channel on it, so enable sits on device 1
    // and the other two on device 0.
    const Channel mosi(0, 2, DIGITAL_CHANNEL), clock(0, 5, DIGITAL_CHANNEL), enable(1, 3, DIGITAL_CHANNEL);
    // Indexes follow the dialog's order of channels: MOSI, MISO, CLOCK, ENABLE.
    for (const auto& [index, channel] :
         {std::pair<std::size_t, Channel>{0, mosi}, {1, UNDEFINED_CHANNEL}, {2, clock}, {3, enable}})
        static_cast<AnalyzerSettingInterfaceChannel*>(interfaces[index])->SetChannel(channel);
    // The channels set above are only in the dialog's interfaces until this takes them into the
    // settings, so the lines must be read afterwards.
    ASSERT_TRUE(host.SetSettingsFromInterfaces());
    const contract::AssignedLines lines(host.GetSettings());
    EXPECT_EQ(lines.Index(contract::SpiLine::Mosi), 2);
    // Index gives -1 both for an unassigned line and for one on another device; Has tells them
    // apart, false for MISO here and true for ENABLE below.
    EXPECT_FALSE(lines.Has(contract::SpiLine::Miso));
    EXPECT_EQ(lines.Index(contract::SpiLine::Miso), -1);
    EXPECT_EQ(lines.Index(contract::SpiLine::Clock), 5);
    EXPECT_TRUE(lines.Has(contract::SpiLine::Enable));
    EXPECT_EQ(lines.Index(contract::SpiLine::Enable), -1) << "a line on another device is no capture line";
    EXPECT_STREQ(lines.LabelOn(clock), "CLOCK");
    // A channel without a line gives an empty text, not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(lines.LabelOn(Channel(0, 7, DIGITAL_CHANNEL)), "");
    // Null settings are allowed and count as no line assigned.
    EXPECT_FALSE(contract::AssignedLines(nullptr).Has(contract::SpiLine::Clock));
}

} // namespace
