// The JSON pieces the host puts its lines together from, against nlohmann's
// dump of the same values: every double the lines can hold (Grisu2's text,
// not merely one that reads back), integers at their edges, and strings of
// every kind of byte.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/session/JsonText.h"

namespace {

using nlohmann::ordered_json;

// Compact dump on one line with UTF-8 left unescaped. The replace handler puts U+FFFD where a text
// is not valid UTF-8; nlohmann's default strict handler would throw on the latin-1 and cut texts
// below.
std::string Dumped(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Starts from an empty string, so a comparison covers the whole text that was appended.
std::string Double(double value) {
    std::string text;
    vornak::AppendJsonDouble(text, value);
    return text;
}

TEST(JsonText, DoublesAreNlohmannsToTheLastDigit) {
    // Zero keeps its sign in nlohmann's text (-0.0), and NaN and both infinities become null, as
    // JSON has no number for them.
    const double edges[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            1.4625e-05,
                            0.000302125,
                            1e-7,
                            123456789.125,
                            1e21,
                            1e22,
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (const double value : edges)
        EXPECT_EQ(Double(value), Dumped(value)) << value;
    // Seconds as the lines make them (samples over a rate), and any bits.
    std::mt19937_64 random(7);
    // The fixed seed gives the same 20000 rounds on each run, so a failure can be repeated from
    // the values it prints.
    for (int i = 0; i < 20000; ++i) {
        // The shift by 0 to 63 bits spreads the counts over every magnitude; unshifted, nearly all
        // of them would be close to 2^64.
        const U64 samples = random() >> (random() % 64);
        // The 1 keeps the divisor from being zero: rates run from 1 to 100000000.
        const U32 rate = static_cast<U32>(1 + random() % 100000000);
        const double seconds = static_cast<double>(samples) / rate;
        ASSERT_EQ(Double(seconds), Dumped(seconds)) << samples << " / " << rate;
        // Any 64 bits make a double, so this also reaches denormals, huge exponents and the odd
        // NaN, which the quotients above cannot.
        const U64 bits = random();
        double any;
        static_assert(sizeof any == sizeof bits, "a double is 64 bits");
        // Copying the bytes is the defined way to read an integer's bits as a double; a pointer
        // cast would break the aliasing rules.
        std::memcpy(&any, &bits, sizeof any);
        ASSERT_EQ(Double(any), Dumped(any)) << bits;
    }
}

TEST(JsonText, IntegersAtTheirEdges) {
    // 9 and 10 lie on either side of a step in the digit count, and ~U64{0} is the longest value,
    // 18446744073709551615 with 20 digits.
    for (const U64 value : {U64{0}, U64{9}, U64{10}, ~U64{0}}) {
        std::string text;
        vornak::AppendJsonNumber(text, value);
        EXPECT_EQ(text, Dumped(value));
    }
    // The minimum is the delicate one: its magnitude, 2^63, does not fit in S64, so plain negation
    // would overflow.
    for (const S64 value :
         {S64{0}, S64{-1}, std::numeric_limits<S64>::min(), std::numeric_limits<S64>::max()}) {
        std::string text;
        vornak::AppendJsonSigned(text, value);
        EXPECT_EQ(text, Dumped(value));
    }
}

TEST(JsonText, StringsOfEveryKindOfByte) {
    // The length 26 is given because a bare literal would end at its nul byte; it must be kept in
    // step with the text.
    const std::string texts[] = {"",
                                 "plain ASCII: Command( 0x0F /*Reset*/ )",
                                 "a \"quoted\" \\ name",
                                 std::string("nul\0tab\tline\nfeed\fback\bcr\r", 26),
                                 "\x01\x1f\x7f",
                                 "Ü-ß ✓ µs",
                                 "latin-1 \xe9t\xe9",
                                 "cut \xe2\x9c",
                                 "\xff\xfe"};
    for (const std::string& text : texts) {
        // The x already there shows that the text is appended and what stood before is kept.
        std::string appended = "x";
        vornak::AppendJsonString(appended, text);
        EXPECT_EQ(appended, "x" + Dumped(text)) << text;
        EXPECT_EQ(vornak::JsonString(text), Dumped(text));
    }
    // Every single byte, on its own and amid plain text.
    for (int byte = 0; byte < 256; ++byte) {
        // Built by count, so byte 0 stays in the text. From 0x80 up, a byte between two ASCII
        // letters is not valid UTF-8 and takes the replacement path.
        const std::string text = "a" + std::string(1, static_cast<char>(byte)) + "b";
        std::string appended;
        vornak::AppendJsonString(appended, text);
        EXPECT_EQ(appended, Dumped(text)) << byte;
    }
}

} // namespace
