// The dialog a fresh settings object offers the host.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <host/Access.h>

#include "SettingsFixture.h"

namespace {

using settings_test::Announcement;

// A new settings object is built for every test and read without being changed or confirmed, so
// the values checked are those construction alone provides. The tests compare its interfaces, list
// entries, fields, announcements and export options with literal tables. Number lists are read
// through EntriesOf into plain entries, and SelectedLabel turns the selected number into its
// label, so a default is checked by the text shown for it. Order matters throughout: interface i
// is compared with row i of the table, and entry i of a list with entry i expected.
struct InterfaceCase {
    AnalyzerInterfaceTypeId type;
    std::string title;
    std::string tooltip;
    bool noneAllowed; // channels only
};

// The rows follow the order in which the host receives the interfaces. The number lists have no
// title or tooltip of their own; their wording is in their entries. Of the channels, only the
// clock refuses a selection of none.
const std::vector<InterfaceCase> kInterfaces = {
    {INTERFACE_CHANNEL, "MOSI", "Master Out, Slave In", true},
    {INTERFACE_CHANNEL, "MISO", "Master In, Slave Out", true},
    {INTERFACE_CHANNEL, "Clock", "Clock (CLK)", false},
    {INTERFACE_CHANNEL, "Enable", "Enable (SS, Slave Select)", true},
    {INTERFACE_NUMBER_LIST, "", "", false},
    {INTERFACE_NUMBER_LIST, "", "", false},
    {INTERFACE_NUMBER_LIST, "", "", false},
    {INTERFACE_NUMBER_LIST, "", "", false},
    {INTERFACE_NUMBER_LIST, "", "", false},
};

TEST(FreshDialog, ShowsNineInterfacesInOrder) {
    VornakSettings settings;
    const auto& interfaces = settings.GetInterfaces();
    // Fatal on a mismatch, because the loop indexes interfaces by the size of the table.
    ASSERT_EQ(interfaces.size(), kInterfaces.size());
    // Must list the members in the same order as kInterfaces, with one pointer per row, since both
    // are indexed by i.
    const std::vector<const AnalyzerSettingInterface*> members = {
        settings.mMosiChannelInterface.get(),      settings.mMisoChannelInterface.get(),
        settings.mClockChannelInterface.get(),     settings.mEnableChannelInterface.get(),
        settings.mBitOrderInterface.get(),         settings.mBitsPerWordInterface.get(),
        settings.mClockIdleStateInterface.get(),   settings.mSampleEdgeInterface.get(),
        settings.mEnableActiveLevelInterface.get()};
    for (std::size_t i = 0; i < kInterfaces.size(); ++i) {
        SCOPED_TRACE("interface " + std::to_string(i + 1));
        const InterfaceCase& want = kInterfaces[i];
        // Compares addresses: the host must be given the very objects the settings members hold,
        // or a selection made there would not reach them.
        EXPECT_EQ(interfaces[i], members[i]);
        EXPECT_EQ(interfaces[i]->GetType(), want.type);
        EXPECT_EQ(std::string(interfaces[i]->GetTitle()), want.title);
        EXPECT_EQ(std::string(interfaces[i]->GetToolTip()), want.tooltip);
        // Only channel rows read noneAllowed; its value in the number list rows has no effect.
        if (want.type == INTERFACE_CHANNEL) {
            auto* channel = static_cast<const AnalyzerSettingInterfaceChannel*>(interfaces[i]);
            EXPECT_EQ(channel->GetSelectionOfNoneIsAllowed(), want.noneAllowed);
            // This holds for the clock as well: it starts unassigned although its interface does
            // not allow none to be selected.
            EXPECT_EQ(channel->GetChannel(), UNDEFINED_CHANNEL);
        }
    }
}

struct Entry {
    double value;
    std::string label;
    std::string tooltip;
};

// Copies the texts into strings, so that entries compare by content and not by address.
std::vector<Entry> EntriesOf(const AnalyzerSettingInterfaceNumberList& list) {
    std::vector<Entry> entries;
    for (U32 i = 0; i < list.GetListboxNumbersCount(); ++i)
        entries.push_back({list.GetListboxNumber(i), list.GetListboxString(i), list.GetListboxTooltip(i)});
    return entries;
}

// Exact comparison of doubles is fine here because the list values are small whole numbers. If no
// entry matches the selected number, the placeholder text is returned, and a failing test prints
// it in place of a label.
std::string SelectedLabel(const AnalyzerSettingInterfaceNumberList& list) {
    for (const Entry& e : EntriesOf(list))
        if (e.value == list.GetNumber()) return e.label;
    return "<no entry selected>";
}

TEST(FreshDialog, TwoEntryListsHoldTheirEntriesAndSelectTheDefaults) {
    VornakSettings settings;
    struct Case {
        const char* name;
        // Points into the settings object, which therefore has to outlive the table of cases.
        const AnalyzerSettingInterfaceNumberList* list;
        std::vector<Entry> entries;
        std::string selected;
    };
    // Clock phase is the only one of these lists that starts on its second entry: its default is
    // value 1, trailing edge. The other three start on value 0.
    const std::vector<Case> cases = {
        {"bit order",
         settings.mBitOrderInterface.get(),
         {{0, "Most Significant Bit First (Standard)", ""}, {1, "Least Significant Bit First", ""}},
         "Most Significant Bit First (Standard)"},
        {"clock polarity",
         settings.mClockIdleStateInterface.get(),
         {{0, "Clock is Low when inactive (CPOL = 0)", "CPOL = 0 (Clock Polarity)"},
          {1, "Clock is High when inactive (CPOL = 1)", "CPOL = 1 (Clock Polarity)"}},
         "Clock is Low when inactive (CPOL = 0)"},
        {"clock phase",
         settings.mSampleEdgeInterface.get(),
         {{0, "Data is Valid on Clock Leading Edge (CPHA = 0)", "CPHA = 0 (Clock Phase)"},
          {1, "Data is Valid on Clock Trailing Edge (CPHA = 1)", "CPHA = 1 (Clock Phase)"}},
         "Data is Valid on Clock Trailing Edge (CPHA = 1)"},
        {"enable polarity",
         settings.mEnableActiveLevelInterface.get(),
         {{0, "Enable line is Active Low (Standard)", ""}, {1, "Enable line is Active High", ""}},
         "Enable line is Active Low (Standard)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = EntriesOf(*c.list);
        // Stops here if the counts differ, since the loop indexes both vectors with the same i.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].value, c.entries[i].value);
            EXPECT_EQ(entries[i].label, c.entries[i].label);
            EXPECT_EQ(entries[i].tooltip, c.entries[i].tooltip);
        }
        EXPECT_EQ(SelectedLabel(*c.list), c.selected);
    }
}

TEST(FreshDialog, WordWidthsRunFromOneToSixtyFourWithOneStandardLabel) {
    VornakSettings settings;
    const auto entries = EntriesOf(*settings.mBitsPerWordInterface);
    ASSERT_EQ(entries.size(), 64u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entry 0 stands for one bit, so entry 7 has the value 8 and is the one with the standard
        // label. The value is the width itself and not a position in the list, so selecting 16
        // bits means setting the number 16.
        const unsigned bits = static_cast<unsigned>(i + 1);
        SCOPED_TRACE(bits);
        EXPECT_EQ(entries[i].value, bits);
        EXPECT_EQ(entries[i].label, bits == 8 ? std::string("8 Bits per Transfer (Standard)")
                                              : std::to_string(bits) + " Bits per Transfer");
        EXPECT_EQ(entries[i].tooltip, "");
    }
    // The loop builds its expected labels by formula; these two literals pin the wording at both
    // ends, including the plural "1 Bits".
    EXPECT_EQ(entries.front().label, "1 Bits per Transfer");
    EXPECT_EQ(entries.back().label, "64 Bits per Transfer");
    EXPECT_EQ(SelectedLabel(*settings.mBitsPerWordInterface), "8 Bits per Transfer (Standard)");
}

// The mode fields have to agree with the entries the lists select at the start: most significant
// bit first, 8 bits, clock idle low, trailing edge, enable active low.
TEST(FreshDialog, HoldsTheDefaultsAndAnnouncesNoLineInUse) {
    VornakSettings settings;
    EXPECT_EQ(settings.mMosiChannel, UNDEFINED_CHANNEL);
    EXPECT_EQ(settings.mMisoChannel, UNDEFINED_CHANNEL);
    EXPECT_EQ(settings.mClockChannel, UNDEFINED_CHANNEL);
    EXPECT_EQ(settings.mEnableChannel, UNDEFINED_CHANNEL);
    EXPECT_EQ(settings.mBitOrder, AnalyzerEnums::MsbFirst);
    EXPECT_EQ(settings.mBitsPerWord, 8u);
    EXPECT_EQ(settings.mClockIdleState, BIT_LOW);
    EXPECT_EQ(settings.mSampleEdge, AnalyzerEnums::TrailingEdge);
    EXPECT_EQ(settings.mEnableActiveLevel, BIT_LOW);
    // All four lines are announced even though none is assigned. The clock's label here is
    // "CLOCK", while its interface is titled "Clock".
    const std::vector<Announcement> expected = {{UNDEFINED_CHANNEL, "MOSI", false},
                                                {UNDEFINED_CHANNEL, "MISO", false},
                                                {UNDEFINED_CHANNEL, "CLOCK", false},
                                                {UNDEFINED_CHANNEL, "ENABLE", false}};
    EXPECT_EQ(settings_test::Take(settings).announcements, expected);
}

TEST(FreshDialog, OffersOneExportWithTextAndCsvExtensions) {
    VornakSettings settings;
    const auto& options = sdkhost::Access::ExportOptions(settings);
    // Fatal, because the checks below read options[0].
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].userId, 0u);
    EXPECT_EQ(options[0].menuText, "Export as text/csv file");
    // Vector equality makes the order count too: the text pair comes before the csv pair.
    const std::vector<std::pair<std::string, std::string>> extensions = {{"text", "txt"}, {"csv", "csv"}};
    EXPECT_EQ(options[0].extensions, extensions);
}

} // namespace
