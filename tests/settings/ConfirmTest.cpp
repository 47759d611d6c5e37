// Confirming the dialog: the two refusals, their order, and what an accepted
// choice writes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsFixture.h"

namespace {

using settings_test::Announcement;
using settings_test::Ch;

// The tests put selections into the dialog's interfaces, confirm them with
// SetSettingsFromInterfaces, and check what the settings object then holds. The fixture has
// already confirmed one choice, so a refusal is judged by comparing snapshots from Take before and
// after it, and an acceptance by comparing with the chosen channels. The two case tables run in a
// loop over a single settings object, so a case starts from whatever the one before it left.
// Neither loop resets the object, which is why each row gives all four channels.
const Channel kNone = UNDEFINED_CHANNEL;
const std::string kOverlap = "Please select different channels for each input.";
const std::string kNoData = "Please select at least one input for either MISO or MOSI.";

struct Choice {
    Channel mosi, miso, clock, enable;
};

// Changes only the dialog's side. The fields and announcements follow when
// SetSettingsFromInterfaces accepts the choice.
void Select(VornakSettings& s, const Choice& c) {
    s.mMosiChannelInterface->SetChannel(c.mosi);
    s.mMisoChannelInterface->SetChannel(c.miso);
    s.mClockChannelInterface->SetChannel(c.clock);
    s.mEnableChannelInterface->SetChannel(c.enable);
}

// A settings object that already holds an accepted, non-default choice, so
// that a refusal leaving things alone is distinguishable from a reset.
class ConfirmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Select(settings, {Ch(0), Ch(1), Ch(2), Ch(3)});
        // Sixteen bits and edge 0 (leading) both differ from a fresh object's 8 bits and trailing
        // edge.
        settings.mBitsPerWordInterface->SetNumber(16);
        settings.mSampleEdgeInterface->SetNumber(0);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // an accepted choice behind it.
        ASSERT_TRUE(settings.SetSettingsFromInterfaces());
    }
    VornakSettings settings;
};

struct RefusalCase {
    const char* name;
    Choice choice;
    std::string error;
};

// The error texts are copied in when this table is built, and objects in one file are initialised
// from top to bottom, so kOverlap and kNoData must stay above it. Unassigned lines do not count as
// sharing a channel: MOSI and MISO are both kNone in the "no data line" row, yet the expected text
// is kNoData.
const std::vector<RefusalCase> kRefusals = {
    {"mosi and miso share a channel", {Ch(4), Ch(4), Ch(5), Ch(6)}, kOverlap},
    {"clock and enable share a channel", {Ch(4), Ch(5), Ch(6), Ch(6)}, kOverlap},
    {"mosi and enable share a channel", {Ch(6), kNone, Ch(5), Ch(6)}, kOverlap},
    {"no data line", {kNone, kNone, Ch(5), Ch(6)}, kNoData},
    {"no data line and no enable", {kNone, kNone, Ch(5), kNone}, kNoData},
    // Both rules broken: the clash is named.
    {"no data line, clock and enable share", {kNone, kNone, Ch(5), Ch(5)}, kOverlap},
};

TEST_F(ConfirmTest, RefusesWithTheRightTextAndChangesNothing) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        const auto before = settings_test::Take(settings);
        Select(settings, c.choice);
        // Order 1 and width 12 differ from the accepted 0 and 16, so a refusal that still copied
        // the modes would show up in the comparison below.
        settings.mBitOrderInterface->SetNumber(1);
        settings.mBitsPerWordInterface->SetNumber(12);
        EXPECT_FALSE(settings.SetSettingsFromInterfaces());
        EXPECT_EQ(std::string(settings.GetErrorText()), c.error);
        auto after = settings_test::Take(settings);
        // Only the accepted state is compared. The dialog's own selections were changed on purpose
        // above, so comparing whole snapshots would fail.
        EXPECT_EQ(after.fields, before.fields);
        EXPECT_EQ(after.modes, before.modes);
        EXPECT_EQ(after.announcements, before.announcements);
    }
}

struct AcceptCase {
    const char* name;
    Choice choice;
    std::vector<bool> used; // MOSI, MISO, CLOCK, ENABLE
};

// A line counts as used exactly when its channel is not kNone. In the last row Ch(0) sits on
// device 7, so index 0 appears on devices 1, 2 and 7 without a clash.
const std::vector<AcceptCase> kAccepted = {
    {"miso and clock only", {kNone, Ch(8), Ch(9), kNone}, {false, true, true, false}},
    {"mosi and clock only", {Ch(8), kNone, Ch(9), kNone}, {true, false, true, false}},
    {"all four lines", {Ch(10), Ch(11), Ch(12), Ch(13)}, {true, true, true, true}},
    // The same index on another device is another channel.
    {"same index, other device", {Channel(1, 0), Channel(2, 0), Ch(0), kNone}, {true, true, true, false}},
};

TEST_F(ConfirmTest, AcceptsAndAnnouncesTheLinesInUse) {
    for (const AcceptCase& c : kAccepted) {
        SCOPED_TRACE(c.name);
        Select(settings, c.choice);
        ASSERT_TRUE(settings.SetSettingsFromInterfaces());
        const std::vector<Channel> fields = {c.choice.mosi, c.choice.miso, c.choice.clock, c.choice.enable};
        // An unassigned line keeps its place in the list, announced with kNone and false, so there
        // are four entries in this order for every case.
        const std::vector<Announcement> announced = {{c.choice.mosi, "MOSI", c.used[0]},
                                                     {c.choice.miso, "MISO", c.used[1]},
                                                     {c.choice.clock, "CLOCK", c.used[2]},
                                                     {c.choice.enable, "ENABLE", c.used[3]}};
        const auto snap = settings_test::Take(settings);
        EXPECT_EQ(snap.fields, fields);
        EXPECT_EQ(snap.announcements, announced);
    }
}

TEST_F(ConfirmTest, CopiesEveryModeSelection) {
    settings.mBitOrderInterface->SetNumber(1);
    // 64 is the widest entry in the list; the second confirmation below takes the narrowest.
    settings.mBitsPerWordInterface->SetNumber(64);
    settings.mClockIdleStateInterface->SetNumber(1);
    settings.mSampleEdgeInterface->SetNumber(0);
    settings.mEnableActiveLevelInterface->SetNumber(1);
    ASSERT_TRUE(settings.SetSettingsFromInterfaces());
    EXPECT_EQ(settings.mBitOrder, AnalyzerEnums::LsbFirst);
    EXPECT_EQ(settings.mBitsPerWord, 64u);
    EXPECT_EQ(settings.mClockIdleState, BIT_HIGH);
    EXPECT_EQ(settings.mSampleEdge, AnalyzerEnums::LeadingEdge);
    EXPECT_EQ(settings.mEnableActiveLevel, BIT_HIGH);

    // The channels from SetUp are still selected, so changing the width alone is enough for
    // another accepted confirmation.
    settings.mBitsPerWordInterface->SetNumber(1);
    ASSERT_TRUE(settings.SetSettingsFromInterfaces());
    EXPECT_EQ(settings.mBitsPerWord, 1u);
}

} // namespace
