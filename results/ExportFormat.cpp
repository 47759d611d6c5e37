#include "results/ExportFormat.h"

#include "results/DecimalText.h"

namespace export_format {
namespace {

// The gap times 10^9 needs more than 64 bits once a gap passes about 18
// billion samples; it is formed exactly and rounded once, to single precision.
__extension__ typedef unsigned __int128 U128;

struct IntervalUnit {
    U64 below;        // chosen while the whole nanoseconds stay under this
    float divisor;    // nanoseconds per unit, in single precision
    const char* unit; // after the value, which is "%3.3f"
};

// First match wins; the last row takes every larger gap.
constexpr IntervalUnit kIntervalUnits[] = {
    {1000ULL, 1.0f, "ns  "},
    {1000000ULL, 1000.0f, "us  "},
    {1000000000ULL, 1000000.0f, "ms  "},
    {0, 1000000000.0f, "s  "},
};
constexpr unsigned kIntervalWidth = 3;
constexpr unsigned kIntervalDecimals = 3;
constexpr unsigned kTimeDecimals = 10;
constexpr unsigned kPacketDigits = 4;
constexpr std::size_t kUnitCount = sizeof(kIntervalUnits) / sizeof(kIntervalUnits[0]);

const IntervalUnit& UnitFor(U64 nanoseconds) {
    for (std::size_t i = 0; i + 1 < kUnitCount; ++i)
        if (nanoseconds < kIntervalUnits[i].below) return kIntervalUnits[i];
    return kIntervalUnits[kUnitCount - 1];
}

void AppendSpaces(std::string& out, std::size_t count) { out.append(count, ' '); }

} // namespace

std::string PacketPrefix(U32 packetCounter) {
    std::string prefix = "[";
    decimal_text::AppendHex(prefix, packetCounter, kPacketDigits);
    prefix += "] ";
    return prefix;
}

void AppendTime(std::string& out, U64 sample, U64 triggerSample, float sampleRate) {
    // The unsigned difference reinterpreted as signed is negative exactly
    // when the sample lies before the trigger.
    const S64 offset = static_cast<S64>(sample - triggerSample);
    const float seconds = static_cast<float>(offset) / sampleRate;
    decimal_text::AppendFixed(out, static_cast<double>(seconds), kTimeDecimals);
}

U64 GapNanoseconds(U64 gapSamples, float sampleRate) {
    const U128 product = static_cast<U128>(gapSamples) * 1000000000U;
    const float nanoseconds = static_cast<float>(product) / sampleRate;
    // 2^64 is exact in single precision; anything at or above it saturates
    // instead of overflowing the conversion.
    constexpr float kLimit = 18446744073709551616.0f;
    if (!(nanoseconds < kLimit)) return ~U64{0};
    return static_cast<U64>(nanoseconds);
}

void AppendInterval(std::string& out, U64 sample, U64 referenceSample, float sampleRate) {
    const bool before = sample < referenceSample;
    const U64 gap = before ? referenceSample - sample : sample - referenceSample;
    const U64 nanoseconds = GapNanoseconds(gap, sampleRate);
    const IntervalUnit& unit = UnitFor(nanoseconds);
    const float value = static_cast<float>(nanoseconds) / unit.divisor;
    out += before ? '-' : '+';
    decimal_text::AppendFixed(out, static_cast<double>(value), kIntervalDecimals, kIntervalWidth);
    out += unit.unit;
}

namespace {

// "W.FFF..." with `decimals` digits from a count of 10^-decimals units.
void AppendScaled(std::string& out, U128 scaled, U64 unitsPerWhole, unsigned decimals) {
    out += std::to_string(static_cast<U64>(scaled / unitsPerWhole));
    out += '.';
    const std::string fraction = std::to_string(static_cast<U64>(scaled % unitsPerWhole));
    out.append(decimals - fraction.size(), '0');
    out += fraction;
}

// numerator / denominator, rounded half up.
U128 RoundedQuotient(U128 numerator, U64 denominator) { return (numerator + denominator / 2) / denominator; }

constexpr U64 kTenToTheTen = 10000000000ULL;

} // namespace

void AppendExactTime(std::string& out, U64 sample, U64 triggerSample, U32 sampleRate) {
    const bool before = sample < triggerSample;
    const U64 offset = before ? triggerSample - sample : sample - triggerSample;
    if (before) out += '-';
    const U128 scaled = RoundedQuotient(static_cast<U128>(offset) * kTenToTheTen, sampleRate);
    AppendScaled(out, scaled, kTenToTheTen, kTimeDecimals);
}

U64 ExactGapNanoseconds(U64 gapSamples, U32 sampleRate) {
    const U128 nanoseconds = static_cast<U128>(gapSamples) * 1000000000U / sampleRate;
    return nanoseconds > ~U64{0} ? ~U64{0} : static_cast<U64>(nanoseconds);
}

void AppendExactInterval(std::string& out, U64 sample, U64 referenceSample, U32 sampleRate) {
    const bool before = sample < referenceSample;
    const U64 gap = before ? referenceSample - sample : sample - referenceSample;
    const U64 nanoseconds = ExactGapNanoseconds(gap, sampleRate);
    const IntervalUnit& unit = UnitFor(nanoseconds);
    // Thousandths of the unit: the divisors are powers of ten.
    const U64 divisor = static_cast<U64>(unit.divisor);
    const U128 thousandths = divisor >= 1000 ? RoundedQuotient(nanoseconds, divisor / 1000)
                                             : static_cast<U128>(nanoseconds) * (1000 / divisor);
    out += before ? '-' : '+';
    AppendScaled(out, thousandths, 1000, kIntervalDecimals);
    out += unit.unit;
}

void AppendTransactionLine(std::string& out, const TransactionLine& line) {
    const std::size_t start = out.size();
    out += line.prefix;
    out += ' ';
    out += line.time;
    out += ' ';
    const std::size_t beforeInterval = out.size() - start + line.interval.size();
    if (beforeInterval < kIntervalEndColumn) AppendSpaces(out, kIntervalEndColumn - beforeInterval);
    out += line.interval;
    out += line.hex;
    const std::size_t length = out.size() - start;
    if (length < kHexEndColumn) AppendSpaces(out, kHexEndColumn - length);
    out += ' ';
    out += line.summary;
    out += '\n';
}

void AppendDataByteLine(std::string& out, const std::string& text) {
    AppendSpaces(out, kHexEndColumn);
    out += " * ";
    out += text;
    out += '\n';
}

} // namespace export_format
