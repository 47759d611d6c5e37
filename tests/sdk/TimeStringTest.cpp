// Time strings are made without building strings: they must read exactly
// as the plain computation below (whole seconds, a point, and as many
// decimals as tell two neighbouring samples apart, truncated).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <AnalyzerHelpers.h>

namespace {

// The remainder times the scale can outgrow 64 bits: near the highest rate it is about 4.3e9 times
// 1e10.
__extension__ typedef unsigned __int128 U128;

// The decimals are the fewest, but at least one, for which the power of ten reaches the rate:
// 24000000 gives 8. Sample 1234567 from trigger 0 leaves the digits 5144029, padded to
// "0.05144029". A zero rate returns before any division.
std::string Reference(U64 sample, U64 trigger, U32 rate) {
    if (rate == 0) return "0";
    const bool negative = sample < trigger;
    const U64 distance = negative ? trigger - sample : sample - trigger;
    U32 decimals = 1;
    U64 scale = 10;
    while (scale < rate) {
        scale *= 10;
        ++decimals;
    }
    const std::string digits =
        std::to_string(static_cast<U64>(static_cast<U128>(distance % rate) * scale / rate));
    // The remainder is below the rate, so the quotient is below the scale and has at most that
    // many digits; the padding length cannot go negative.
    return (negative ? "-" : "") + std::to_string(distance / rate) + "." +
           std::string(decimals - digits.size(), '0') + digits;
}

// The capacity must not exceed the 128 characters of the local buffer.
std::string Ours(U64 sample, U64 trigger, U32 rate, U32 capacity = 128) {
    char text[128];
    AnalyzerHelpers::GetTimeString(sample, trigger, rate, text, capacity);
    return text;
}

TEST(TimeString, ReadsAsThePlainComputation) {
    const U32 rates[] = {1, 9, 10, 11, 10000, 24000000, 1000000000, 1000000001, 4294967295u};
    const U64 samples[] = {0, 1, 23, 24000000, 1234567, ~U64{0}, ~U64{0} - 1, U64{1} << 40};
    for (U32 rate : rates)
        for (U64 sample : samples)
            for (U64 trigger : samples)
                EXPECT_EQ(Ours(sample, trigger, rate), Reference(sample, trigger, rate))
                    << sample << " " << trigger << " " << rate;
    // The fixed seed makes failures repeatable. Random shifts spread the values over all
    // magnitudes, and a rate can come out as zero.
    std::mt19937_64 random(99);
    for (int i = 0; i < 20000; ++i) {
        const U64 sample = random() >> (random() % 64);
        const U64 trigger = random() >> (random() % 64);
        const auto rate = static_cast<U32>(random() >> (32 + random() % 32));
        ASSERT_EQ(Ours(sample, trigger, rate), Reference(sample, trigger, rate))
            << sample << " " << trigger << " " << rate;
    }
}

TEST(TimeString, CutShortToTheBufferAndTerminated) {
    // A capacity of 6 holds five characters and the terminator; a capacity of 1 holds the
    // terminator alone.
    EXPECT_EQ(Ours(1234567, 0, 24000000, 6), "0.051");
    EXPECT_EQ(Ours(1234567, 0, 24000000, 1), "");
}

} // namespace
