// Which capture channel each SPI line gets, by the usual names or by the
// user's choice, and the refusals that list the channels. Each line is
// mapped on its own, as the decode command maps them.
#include <array>

#include <gtest/gtest.h>
#include <host/Capture.h>

#include "host/cli/ChannelMap.h"
#include "host/cli/ExitStatus.h"
#include "host/io/Errors.h"
#include "support/Cases.h"
#include "support/ChannelLines.h"

namespace clitest {
namespace {

using testsupport::CaseName;
using testsupport::MentionsAll;

// No channel index is negative, so -1 can stand beside real indices in the expected arrays.
constexpr int kNone = -1;

// One row of the table. The choice lists its fields in the same order as expected, which the rows
// bear out: "none" in the third place concerns the clock, and "NONE" in the fourth leaves enable
// unassigned.
struct MapCase {
    const char* what;
    std::vector<std::string> names;
    vornak::ChannelChoice choice;
    std::array<int, 4> expected;         // mosi, miso, clock, enable; kNone = unassigned
    std::vector<std::string> errorWords; // empty: the mapping succeeds
};

// A name's position in the list becomes its channel index, so {"MOSI", "CLK"} puts CLK on channel
// 1. The expected arrays rely on this.
sdkhost::Capture CaptureOf(const std::vector<std::string>& names) {
    sdkhost::Capture capture;
    capture.source = "test.sr";
    for (const std::string& name : names) {
        capture.lines.emplace_back();
        capture.lines.back().name = name;
    }
    return capture;
}

// Turns a mapped channel back into a plain index. The undefined channel has to be caught first,
// since it has no place in the capture. Comparing with CaptureChannel checks the whole channel,
// not just its index; a mismatch is recorded, yet the index is still returned.
int IndexOf(const Channel& channel) {
    if (channel == UNDEFINED_CHANNEL) return kNone;
    EXPECT_EQ(channel, sdkhost::CaptureChannel(channel.mChannelIndex));
    return static_cast<int>(channel.mChannelIndex);
}

class ChannelMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(ChannelMap, MapsOrRefusesListingTheChannels) {
    const MapCase& c = GetParam();
    const sdkhost::Capture capture = CaptureOf(c.names);
    // A refusal row leaves expected at its default, which would read as four zeros, so this branch
    // has to return before the comparison below.
    if (!c.errorWords.empty()) {
        try {
            testsupport::MapLines(capture, c.choice);
            ADD_FAILURE() << "mapping succeeded";
        } catch (const vornak::CommandError& e) {
            EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitBadInput);
            std::vector<std::string> words = c.errorWords;
            // Whatever the reason for the refusal, the message has to list the channels too. For
            // kSpi this adds "0 MOSI", "1 MISO", "2 CLK" and "3 CS" to the row's own words.
            for (std::size_t i = 0; i < c.names.size(); ++i)
                words.push_back(std::to_string(i) + " " + c.names[i]);
            EXPECT_TRUE(MentionsAll(e.what(), words));
        }
        return;
    }
    const testsupport::LineChannels a = testsupport::MapLines(capture, c.choice);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<int, 4>{IndexOf(a.mosi), IndexOf(a.miso), IndexOf(a.clock), IndexOf(a.enable)}),
              c.expected);
}

const std::vector<std::string> kSpi{"MOSI", "MISO", "CLK", "CS"};

// Some rows decide between two readings. In "a name before an index" the clock is chosen as "2":
// channel 0 bears that name, so the result is 0 and not index 2, which is y. In "an exact name
// beats an affixed one" CLK_2 comes first, yet the clock goes to CLK on channel 1. "a name inside
// a word is no match" picks MOSI by index 0, so that MOSIX causes no refusal and the one for XCLK
// is what the row sees.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelMap,
    ::testing::Values(
        MapCase{"usual names", kSpi, {}, {0, 1, 2, 3}, {}},
        MapCase{
            "sigrok probe names", {"0", "1", "MOSI", "MISO", "CLK", "CS#", "6", "7"}, {}, {2, 3, 4, 5}, {}},
        MapCase{"other names in any case", {"sck", "nss", "Sdo", "sdi"}, {}, {3, 2, 0, 1}, {}},
        MapCase{"controller names", {"COPI", "CIPO", "SCLK", "ENABLE"}, {}, {0, 1, 2, 3}, {}},
        MapCase{"prefixes and suffixes", {"0_MOSI", "rpi_MISO", "spi.clk", "CS_0"}, {}, {0, 1, 2, 3}, {}},
        MapCase{"an exact name beats an affixed one",
                {"CLK_2", "CLK", "MOSI", "MISO", "CS"},
                {},
                {2, 3, 1, 4},
                {}},
        MapCase{"a name inside a word is no match",
                {"MOSIX", "MISO", "XCLK", "CS"},
                {"0", "", "", ""},
                {},
                {"--clock"}},
        MapCase{"two exact names",
                {"CLK", "SCK", "MOSI", "MISO", "CS"},
                {},
                {},
                {"CLOCK", "2 channels match", "CLK (0)", "SCK (1)", "--clock"}},
        MapCase{"two affixed names", {"a_CLK", "b_CLK", "MOSI", "MISO", "CS"}, {}, {}, {"2 channels match"}},
        MapCase{"a line without a channel", {"MOSI", "CLK", "CS"}, {}, {}, {"MISO", "--miso", "--miso none"}},
        // The map gives both lines the channel; the settings dialog refuses
        // that (BadInput's OneChannelNamedLikeTwoLines).
        MapCase{"one name for two lines", {"MOSI", "MISO", "CLK_CS"}, {}, {0, 1, 2, 2}, {}},
        MapCase{"none leaves a line unassigned",
                {"MOSI", "CLK", "CS"},
                {"", "none", "", ""},
                {0, kNone, 1, 2},
                {}},
        MapCase{"none in any case", {"MOSI", "MISO", "CLK"}, {"", "", "", "NONE"}, {0, 1, 2, kNone}, {}},
        MapCase{"the clock is never none", kSpi, {"", "", "none", ""}, {}, {"clock", "cannot be unassigned"}},
        MapCase{"an index", {"a", "b", "c", "d", "e"}, {"4", "3", "0", "none"}, {4, 3, 0, kNone}, {}},
        MapCase{
            "a name before an index", {"2", "x", "y", "z"}, {"y", "z", "2", "none"}, {2, 3, 0, kNone}, {}},
        MapCase{"a name in another case",
                {"Data", "clk", "CS#"},
                {"DATA", "none", "", "cs#"},
                {0, kNone, 1, 2},
                {}},
        MapCase{"a chosen channel may carry any name",
                {"RX", "TX", "SCK", "SEL"},
                {"TX", "RX", "", "SEL"},
                {1, 0, 2, 3},
                {}},
        MapCase{"no such name", kSpi, {"FOO", "", "", ""}, {}, {"MOSI", "no channel named 'FOO'", "--mosi"}},
        MapCase{"no such index", kSpi, {"", "", "9", ""}, {}, {"no channel 9", "4"}},
        MapCase{"two channels of the chosen name",
                {"A", "A", "CLK"},
                {"A", "none", "", "none"},
                {},
                {"2 channels are named 'A'", "index"}}),
    CaseName<MapCase>);

} // namespace
} // namespace clitest
