// The frame and marker lines the decode command writes, put together by
// hand for speed, against nlohmann's dump of the same objects.
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/session/FrameLines.h"

namespace {

using nlohmann::ordered_json;

// Builds each frame or marker line twice, once with the function under test and once as a JSON
// object dumped by the library, and requires equal text. The objects keep their keys in insertion
// order, so the order of the assignments is part of what is checked.
std::string Dumped(const ordered_json& line) {
    // An indent of -1 puts everything on one line. The replace handler substitutes bytes that
    // aren't valid UTF-8, where the default handler would throw.
    return line.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

constexpr U64 kMax = std::numeric_limits<U64>::max();

TEST(FrameLines, FrameLinesAreNlohmannsOnEdgeValues) {
    for (const U64 value : {U64{0}, U64{1}, U64{9}, U64{10}, U64{255}, U64{1} << 32, kMax - 1, kMax}) {
        for (const std::optional<U64> packet : {std::optional<U64>(), std::optional<U64>(0),
                                                std::optional<U64>(value), std::optional<U64>(kMax - 1)}) {
            Frame frame;
            frame.mStartingSampleInclusive = value;
            frame.mEndingSampleInclusive = kMax - value;
            frame.mData1 = value;
            frame.mData2 = ~value;
            // Keeps the low byte only: 255 stays 255, while 2^32 becomes 0.
            frame.mFlags = static_cast<U8>(value);
            std::string line;
            vornak::AppendFrameLine(line, value, frame, packet);
            ordered_json expected;
            expected["index"] = value;
            // Taken from the frame and not from value, so any conversion on assignment to the
            // field affects both sides alike.
            expected["start"] = frame.mStartingSampleInclusive;
            expected["end"] = frame.mEndingSampleInclusive;
            expected["mosi"] = frame.mData1;
            expected["miso"] = frame.mData2;
            expected["flags"] = frame.mFlags;
            // A frame without a packet still has the key, with null as its value.
            expected["packet"] = packet ? ordered_json(*packet) : ordered_json();
            EXPECT_EQ(line, Dumped(expected));
        }
    }
}

TEST(FrameLines, MarkerLinesAreNlohmannsForAnyChannelName) {
    // The length 13 is given because a plain literal would end at the embedded zero byte.
    const std::string names[] = {
        "CLOCK",    "",      "a \"quoted\" \\ name", std::string("nul\0tab\tline\n", 13),
        "\x1f\x7f", "Ü-ß ✓", "latin-1 \xe9t\xe9",    "cut \xe2\x9c"};
    for (const std::string& name : names) {
        for (const U64 value : {U64{0}, U64{5}, kMax}) {
            std::string line;
            // The name is passed already quoted and escaped, as JsonString returns it.
            vornak::AppendMarkerLine(line, value, vornak::JsonString(name), value);
            ordered_json expected;
            expected["sample"] = value;
            expected["channel"] = name;
            expected["type"] = value;
            EXPECT_EQ(line, Dumped(expected)) << name;
            // Whatever the name's bytes, the line is JSON.
            EXPECT_TRUE(ordered_json::accept(line)) << line;
        }
    }
    // Each stray byte becomes U+FFFD, three bytes in UTF-8, and the t between them survives.
    EXPECT_EQ(vornak::JsonString("latin-1 \xe9t\xe9"), "\"latin-1 \xef\xbf\xbdt\xef\xbf\xbd\"");
    EXPECT_EQ(vornak::JsonString("CLOCK"), "\"CLOCK\"");
}

} // namespace
