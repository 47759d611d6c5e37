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
