// The settings string: what is saved, what loads, and what is refused with
// nothing changed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsFixture.h"

namespace {

using settings_test::Ch;

// Whole messages, compared exactly. The first is for text without our tag, the second for text
// that has the tag but whose items are missing or out of range.
const std::string kForeign = "VornakAnalyzer: Provided with a settings string that doesn't belong to us;";
const std::string kInvalid = "VornakAnalyzer: Provided with a settings string that holds invalid values;";

// The order and types of these reads are the stored format: the tag, four channels, then bit
// order, width, clock idle level, sampling edge and enable level. The width is unsigned, the other
// numbers signed.
TEST(SaveSettings, WritesTheDefaultsAsTenTypedItems) {
    VornakSettings settings;
    SimpleArchive archive;
    archive.SetString(settings.SaveSettings());
    std::string tag;
    ASSERT_TRUE(archive >> tag);
    EXPECT_EQ(tag, "VornakAnalyzer");
    for (int i = 0; i < 4; ++i) {
        // It starts as a real channel, so an undefined one can only have come from the string.
        Channel channel(0, 0);
        ASSERT_TRUE(archive >> channel);
        EXPECT_EQ(channel, UNDEFINED_CHANNEL);
    }
    // None of the start values is an expected one, so an item left unread would be noticed.
    S32 bitOrder = -1, idle = -1, edge = -1, enable = -1;
    U32 bits = 0;
    ASSERT_TRUE(archive >> bitOrder);
    ASSERT_TRUE(archive >> bits);
    ASSERT_TRUE(archive >> idle);
    ASSERT_TRUE(archive >> edge);
    ASSERT_TRUE(archive >> enable);
    EXPECT_EQ(bitOrder, 0);
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(idle, 0);
    EXPECT_EQ(edge, 1);
    EXPECT_EQ(enable, 0);
    std::string extra;
    // A failing eleventh read shows that nothing follows the enable level.
    EXPECT_FALSE(archive >> extra);
}

// The numbers are doubles because that is what SetNumber on the interfaces takes.
struct Configuration {
    const char* name;
    Channel mosi, miso, clock, enable;
    double bitOrder, bits, idle, edge, enableLevel;
};

// Entry 0 is also the starting state of the refusal tests. It differs from the defaults in every
// field, and in its channels and its width of 13 from the string Items builds. Widths 1 and 64 are
// the two ends of the accepted range.
const std::vector<Configuration> kConfigurations = {
    {"all lines, every mode changed", Ch(3), Ch(2), Ch(1), Ch(0), 1, 13, 1, 0, 1},
    {"miso and clock only, defaults", UNDEFINED_CHANNEL, Ch(5), Ch(6), UNDEFINED_CHANNEL, 0, 8, 0, 1, 0},
    {"widest word, other devices", Channel(1, 9), UNDEFINED_CHANNEL, Channel(2, 9), Channel(3, 0), 0, 64, 1,
     1, 0},
    {"one-bit word", Ch(0), Ch(1), Ch(2), UNDEFINED_CHANNEL, 1, 1, 0, 0, 0},
};

// Values go in through the interfaces, as from the dialog, and SetSettingsFromInterfaces carries
// them into the settings. A failed ASSERT leaves this helper alone; the calling test runs on.
void Apply(VornakSettings& s, const Configuration& c) {
    s.mMosiChannelInterface->SetChannel(c.mosi);
    s.mMisoChannelInterface->SetChannel(c.miso);
    s.mClockChannelInterface->SetChannel(c.clock);
    s.mEnableChannelInterface->SetChannel(c.enable);
    s.mBitOrderInterface->SetNumber(c.bitOrder);
    s.mBitsPerWordInterface->SetNumber(c.bits);
    s.mClockIdleStateInterface->SetNumber(c.idle);
    s.mSampleEdgeInterface->SetNumber(c.edge);
    s.mEnableActiveLevelInterface->SetNumber(c.enableLevel);
    ASSERT_TRUE(s.SetSettingsFromInterfaces()) << s.GetErrorText();
}

TEST(LoadSettings, ASavedStringRestoresEverythingOnAFreshObject) {
    for (const Configuration& c : kConfigurations) {
        SCOPED_TRACE(c.name);
        VornakSettings original;
        Apply(original, c);
        // Copied into a string of its own, so the text does not depend on the pointer SaveSettings
        // returns.
        const std::string saved = original.SaveSettings();

        VornakSettings restored;
        // AssertMessage gives nullopt when loading raised no message, which here means the string
        // was accepted.
        EXPECT_EQ(settings_test::AssertMessage([&] { restored.LoadSettings(saved.c_str()); }), std::nullopt);
        settings_test::ExpectSame(settings_test::Take(restored), settings_test::Take(original));
        // Saving again has to give the same text, so nothing is lost or reformatted on the way.
        EXPECT_EQ(std::string(restored.SaveSettings()), saved);
    }
}

// Builds settings strings item by item, so that a case can spoil one item or
// stop early.
struct Items {
    std::string tag = "VornakAnalyzer";
    Channel channels[4] = {Ch(0), Ch(1), Ch(2), Ch(3)};
    S32 bitOrder = 1;
    U32 bits = 12;
    S32 idle = 1, edge = 0, enable = 1;
    int count = 10; // items written, from the tag on

    // Each item asks more() first, which uses up one of the count. A count of 4 writes the tag and
    // three channels, 10 writes everything; once it is used up, all later items are skipped.
    std::string Text() const {
        SimpleArchive a;
        int left = count;
        auto more = [&left] { return left-- > 0; };
        if (more()) a << tag;
        for (const Channel& c : channels)
            if (more()) a << c;
        if (more()) a << bitOrder;
        if (more()) a << bits;
        if (more()) a << idle;
        if (more()) a << edge;
        if (more()) a << enable;
        return a.GetString();
    }
};

// A settings object that holds a loaded, non-default configuration, so that
// "nothing changed" can be told apart from a return to the defaults.
class RefusedLoad : public ::testing::Test {
  protected:
    // The snapshot is taken after the configuration is applied, so it holds the state that every
    // refusal must leave behind.
    void SetUp() override {
        Apply(settings, kConfigurations[0]);
        before = settings_test::Take(settings);
    }
    // Checks the message and the unchanged state together. As a refusal changes nothing, one
    // object can serve a whole loop of cases.
    void ExpectRefused(const std::string& text, const std::string& message) {
        EXPECT_EQ(settings_test::AssertMessage([&] { settings.LoadSettings(text.c_str()); }), message);
        settings_test::ExpectSame(settings_test::Take(settings), before);
    }
    VornakSettings settings;
    settings_test::Snapshot before;
};

// The control for the refusal tests: the unspoiled string loads, so a refusal elsewhere comes from
// the item that was spoiled. The width goes from 13 to 12.
TEST_F(RefusedLoad, TheItemBuilderMakesALoadableString) {
    EXPECT_EQ(settings_test::AssertMessage([&] { settings.LoadSettings(Items{}.Text().c_str()); }),
              std::nullopt);
    EXPECT_EQ(settings.mBitsPerWord, 12u);
    EXPECT_EQ(settings.mSampleEdge, AnalyzerEnums::LeadingEdge);
}

TEST_F(RefusedLoad, AnotherAnalyzersStringIsForeign) {
    // Everything after the tag stays valid, so the tag alone decides. It has to match in full,
    // including case; a prefix or an extension is foreign.
    const auto other = [](const std::string& tag) {
        Items items;
        items.tag = tag;
        return items.Text();
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"another analyzer's tag", other("SpiAnalyzer")},
        {"our tag with more after it", other("VornakAnalyzer2")},
        {"our tag cut short", other("VornakAnalyze")},
        {"our tag in other case", other("vornakanalyzer")},
        {"an empty tag", other("")},
        {"an empty string", ""},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ExpectRefused(text, kForeign);
    }
}

TEST_F(RefusedLoad, ANullStringIsForeign) {
    // ExpectRefused takes a std::string, which cannot be built from a null pointer, so its two
    // checks are written out here.
    EXPECT_EQ(settings_test::AssertMessage([&] { settings.LoadSettings(nullptr); }), kForeign);
    settings_test::ExpectSame(settings_test::Take(settings), before);
}

// A plain function pointer is enough because the lambdas in the table capture nothing.
struct InvalidCase {
    const char* name;
    void (*spoil)(Items&);
};

// Widths 0 and 65 lie just outside the range 1 to 64, and the other numbers allow 0 and 1. Two
// assigned lines may not share a channel. The short strings hold 1, 4 and 9 of the ten items.
const std::vector<InvalidCase> kInvalidCases = {
    {"word width 0", [](Items& i) { i.bits = 0; }},
    {"word width 65", [](Items& i) { i.bits = 65; }},
    {"word width far too large", [](Items& i) { i.bits = 0xFFFFFFFFu; }},
    {"bit order 2", [](Items& i) { i.bitOrder = 2; }},
    {"bit order -1", [](Items& i) { i.bitOrder = -1; }},
    {"clock polarity 2", [](Items& i) { i.idle = 2; }},
    {"clock phase 7", [](Items& i) { i.edge = 7; }},
    {"enable polarity 2", [](Items& i) { i.enable = 2; }},
    {"mosi and miso on one channel", [](Items& i) { i.channels[1] = i.channels[0]; }},
    {"clock and enable on one channel", [](Items& i) { i.channels[3] = i.channels[2]; }},
    {"only the tag", [](Items& i) { i.count = 1; }},
    {"cut after three channels", [](Items& i) { i.count = 4; }},
    {"cut before the last number", [](Items& i) { i.count = 9; }},
};

TEST_F(RefusedLoad, InvalidValuesAndShortStringsChangeNothing) {
    for (const InvalidCase& c : kInvalidCases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one spoiled item does not carry over to the next.
        Items items;
        c.spoil(items);
        ExpectRefused(items.Text(), kInvalid);
    }
}

// Unassigned lines load: the string of a fresh object loads on a fresh
// object and reproduces it, and a stored string may leave any line to be
// chosen later.
TEST(LoadSettings, UnassignedLinesAreAccepted) {
    VornakSettings fresh;
    const std::string text = fresh.SaveSettings();
    VornakSettings loaded;
    EXPECT_EQ(settings_test::AssertMessage([&] { loaded.LoadSettings(text.c_str()); }), std::nullopt);
    settings_test::ExpectSame(settings_test::Take(loaded), settings_test::Take(fresh));

    Items items;
    // Three lines hold the same undefined channel, which must not count as a clash between lines.
    items.channels[0] = items.channels[1] = items.channels[2] = UNDEFINED_CHANNEL;
    VornakSettings noLines;
    EXPECT_EQ(settings_test::AssertMessage([&] { noLines.LoadSettings(items.Text().c_str()); }),
              std::nullopt);
    EXPECT_EQ(noLines.mClockChannel, UNDEFINED_CHANNEL);
    EXPECT_EQ(noLines.mBitsPerWord, 12u);
}

TEST_F(RefusedLoad, GarbageAfterTheTagChangesNothing) {
    SimpleArchive a;
    a << "VornakAnalyzer";
    // The tag item is whole, so the string is taken as ours and refused for its contents, not as
    // foreign.
    const std::string text = std::string(a.GetString()) + "#not an item at all#";
    ExpectRefused(text, kInvalid);
}

TEST_F(RefusedLoad, AStringCutAnywhereChangesNothing) {
    // Every cut that keeps the whole tag drops at least the last item.
    Items tagOnly, allButLast;
    tagOnly.count = 1;
    allButLast.count = 9;
    // tagEnd is the length of the tag item alone, lastItemStart that of the first nine items.
    const std::size_t tagEnd = tagOnly.Text().size();
    const std::string full = Items{}.Text();
    const std::size_t lastItemStart = allButLast.Text().size();
    // The lengths are meaningful as cut points only if the shorter string is a true prefix of the
    // full one.
    ASSERT_EQ(full.compare(0, lastItemStart, allButLast.Text()), 0)
        << "items are not written one after another";
    // A cut at exactly lastItemStart is the nine-item string already covered by kInvalidCases.
    for (std::size_t length = 0; length < lastItemStart; ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " characters");
        const std::string cut = full.substr(0, length);
        const auto message = settings_test::AssertMessage([&] { settings.LoadSettings(cut.c_str()); });
        // From tagEnd on the tag can be read, so the message is fixed. A shorter cut falls inside
        // the tag item and may be refused with either message, but it must be refused.
        if (length >= tagEnd)
            EXPECT_EQ(message, kInvalid);
        else
            EXPECT_TRUE(message == kInvalid || message == kForeign) << message.value_or("<accepted>");
        settings_test::ExpectSame(settings_test::Take(settings), before);
    }
}

} // namespace
