// What a capture's edges cost the decoding, said with the samples they
// cover: a capture (or a --from) that starts inside an enable window, and
// one (or a --to) that ends inside a word. A table of tiny captures, two bits
// to the word (four clock edges), 100 samples, the enable line active low.
#include "host/session/CaptureNotes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Cases.h"
#include "support/TestSupport.h"

namespace {

constexpr U64 kSamples = 100;

struct NotesCase {
    const char* what;
    std::vector<U64> clock;  // the clock's edges; it idles low
    BitState enableInitial;  // the enable line's level at the start
    std::vector<U64> enable; // its changes
    std::vector<std::string> notes;
    vornak::DecodedPart part{};
    bool noEnable = false; // the settings assign no enable line
};

void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.what; }

class EdgeNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(EdgeNotes, SayWhatTheEdgesOfTheCaptureCost) {
    const NotesCase& c = GetParam();
    std::vector<sdkhost::CaptureLine> lines;
    lines.push_back(testsupport::MakeLine("CLK", BIT_LOW, c.clock));
    lines.push_back(testsupport::MakeLine("CS", c.enableInitial, c.enable));
    const auto capture = testsupport::MakeCapture(std::move(lines), kSamples);
    vornak::SpiShape shape;
    shape.clock = 0;
    shape.enable = c.noEnable ? -1 : 1;
    shape.bits = 2;
    EXPECT_EQ(vornak::EdgeNotes(*capture, shape, c.part), c.notes);
}

vornak::DecodedPart From(U64 first) {
    vornak::DecodedPart part;
    part.first = first;
    part.fromGiven = true;
    return part;
}

vornak::DecodedPart To() {
    vornak::DecodedPart part;
    part.toGiven = true;
    return part;
}

const std::string kStarts =
    "the capture starts inside an enable window (samples 0-19): its words are not decoded";
const std::string kEnds =
    "the capture ends inside a word (samples 60-99, 2 of its 4 clock edges): it is not decoded";

const NotesCase kCases[] = {
    {"whole words in closed windows", {12, 14, 16, 18}, BIT_HIGH, {10, 30}, {}},
    {"starting inside a window", {5, 7, 42, 44, 46, 48}, BIT_LOW, {20, 40, 60}, {kStarts}},
    {"a from inside a window",
     {5, 7, 42, 44, 46, 48},
     BIT_LOW,
     {20, 40, 60},
     {"--from falls inside an enable window (samples 3-19): its words are not decoded"},
     From(3)},
    // The worker waits for the window's end without a word to lose.
    {"an active enable line with a still clock", {42, 44, 46, 48}, BIT_LOW, {20, 40, 60}, {}},
    {"ending inside a word", {52, 54, 56, 58, 60, 62}, BIT_HIGH, {50}, {kEnds}},
    {"a to inside a word",
     {52, 54, 56, 58, 60, 62},
     BIT_HIGH,
     {50},
     {"--to falls inside a word (samples 60-99, 2 of its 4 clock edges): it is not decoded"},
     To()},
    {"a last window of whole words", {52, 54, 56, 58}, BIT_HIGH, {50}, {}},
    {"both edges", {5, 7, 52, 54, 56, 58, 60, 62}, BIT_LOW, {20, 50}, {kStarts, kEnds}},
    // Without an enable line the whole capture is one run of words.
    {"no enable line",
     {10, 20, 30, 40, 50},
     BIT_HIGH,
     {},
     {"the capture ends inside a word (samples 50-99, 1 of its 4 clock edges): it is not decoded"},
     {},
     true},
    // One window over everything is skipped whole: said once, as its start.
    {"one window over the whole capture",
     {5, 7, 9},
     BIT_LOW,
     {},
     {"the capture starts inside an enable window (samples 0-99): its words are not decoded"}},
};

INSTANTIATE_TEST_SUITE_P(Captures, EdgeNotes, ::testing::ValuesIn(kCases), testsupport::CaseName<NotesCase>);

TEST(EdgeNotesWithoutAClock, SayNothing) {
    const auto capture = testsupport::MakeCapture({testsupport::MakeLine("CS", BIT_LOW, {20})}, kSamples);
    vornak::SpiShape shape;
    shape.enable = 0;
    EXPECT_TRUE(vornak::EdgeNotes(*capture, shape).empty());
}

} // namespace
