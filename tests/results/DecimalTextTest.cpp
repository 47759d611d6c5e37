// The hand-made decimal texts must be printf's, character for character:
// the transcript's time and interval columns are specified as printf
// formats. printf itself is the reference here.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "results/DecimalText.h"

namespace {

// The longest text here is -1e300 with ten decimals: a sign, 301 digits, the point and ten more,
// 313 characters. It fits the buffer, so the reference is not cut off.
std::string Printf(double value, unsigned decimals, unsigned width) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%*.*f", static_cast<int>(width), static_cast<int>(decimals), value);
    return buffer;
}

// Begins with one character already in the string, so code that overwrites the string, or counts
// that character towards the width, gives a different text. The character is dropped again before
// the comparison.
std::string Ours(double value, unsigned decimals, unsigned width) {
    std::string out = "x"; // appends after what is there
    decimal_text::AppendFixed(out, value, decimals, width);
    return out.substr(1);
}

// The formats the transcript uses, and the edges of the rounding.
const unsigned kFormats[][2] = {{10, 0}, {3, 3}, {0, 0}, {1, 8}};

const double kEdgeValues[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              0.0625,
                              0.1875,
                              2.5,
                              3.5,
                              -2.5,
                              0.00049999999999999999,
                              0.0005,
                              1e-11,
                              -1e-12,
                              5e-11,
                              4.9999999999999995e-11,
                              1.0 / 3.0,
                              2.0 / 3.0,
                              12499.999,
                              0.0514402911,
                              1.0000000001,
                              999.9995,
                              999.9994999,
                              4294967295.0,
                              18446744073709551616.0,
                              1.8446744e19,
                              1e20,
                              1e27,
                              1.0e28,
                              1e300,
                              -1e300,
                              DBL_MIN,
                              DBL_TRUE_MIN,
                              -DBL_TRUE_MIN,
                              FLT_MAX,
                              FLT_MIN,
                              static_cast<double>(std::nextafter(0.0f, 1.0f)),
                              static_cast<double>(12.499999f),
                              static_cast<double>(0.0514402911f),
                              static_cast<double>(1234567.875f),
                              INFINITY,
                              -INFINITY,
                              NAN};

TEST(DecimalText, EdgeValuesReadAsPrintfWrites) {
    // Each format is a pair, decimals first and minimum width second. Comparing texts rather than
    // numbers lets NaN and negative zero be checked like the rest.
    for (double value : kEdgeValues)
        for (const auto& format : kFormats)
            EXPECT_EQ(Ours(value, format[0], format[1]), Printf(value, format[0], format[1]))
                << "value " << value << " with " << format[0] << " decimals";
}

// Random floats widened to double (the transcript's own values), and random
// doubles around the sizes a transcript shows.
TEST(DecimalText, RandomValuesReadAsPrintfWrites) {
    // The fixed seed makes a failing value come back on the next run.
    std::mt19937_64 random(12345);
    // Looked at once per round, not per failure. A round checks two values in four formats, so it
    // can add up to eight failures after the count stood at four.
    int mismatches = 0;
    for (int i = 0; i < 100000 && mismatches < 5; ++i) {
        // Any 32 bits make a float, so this also reaches denormals, infinities and NaNs. memcpy
        // reinterprets the bits without breaking the aliasing rules.
        const auto bits32 = static_cast<std::uint32_t>(random());
        float f;
        std::memcpy(&f, &bits32, sizeof f);
        // The shift leaves 53 random bits, which a double holds exactly. The exponent runs from
        // -110 to 29, so magnitudes stay below 2^82 and go far under the tenth decimal.
        const double magnitude =
            std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 140) - 110);
        const double d = (random() & 1) != 0 ? -magnitude : magnitude;
        for (double value : {static_cast<double>(f), d}) {
            for (const auto& format : kFormats) {
                const std::string want = Printf(value, format[0], format[1]);
                const std::string got = Ours(value, format[0], format[1]);
                if (got != want) {
                    ADD_FAILURE() << "got " << got << ", printf " << want;
                    ++mismatches;
                }
            }
        }
    }
}

TEST(DecimalText, HexReadsAsPrintfWrites) {
    // The digit count is a minimum, as in printf: 0x10000 in four digits keeps all five, and 0 in
    // zero digits still prints one 0.
    const std::uint64_t values[] = {0, 1, 0x1A, 0xFFFF, 0x10000, 0xFFFFFFFFu, 0x123456789ABCDEFull, ~0ull};
    for (std::uint64_t value : values) {
        for (unsigned digits : {0u, 1u, 4u, 16u}) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%0*llX", static_cast<int>(digits),
                          static_cast<unsigned long long>(value));
            std::string out;
            decimal_text::AppendHex(out, value, digits);
            EXPECT_EQ(out, buffer) << value << " in " << digits << " digits";
        }
    }
}

} // namespace
