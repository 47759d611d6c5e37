// The transcript's columns and its time and interval texts. Pure functions,
// so that the exact single-precision arithmetic can be checked on its own.
#pragma once

#include <cstddef>
#include <string>

#include <SdkTypes.h>

namespace export_format {

// The interval text ends at this column and the summary fill runs to the
// next one, on a line of the usual widths.
constexpr std::size_t kIntervalEndColumn = 36;
constexpr std::size_t kHexEndColumn = 65;

// Later transaction lines of a packet carry a blank prefix of the same width.
constexpr const char* kContinuationPrefix = "[    ] ";

// "[%04X] " with the packet counter, for a packet's first transaction line.
std::string PacketPrefix(U32 packetCounter);

// Every time computation divides by the sample rate in single precision.
inline float SingleRate(U32 sampleRate) { return static_cast<float>(sampleRate); }

// Seconds from the trigger to the sample, "%.10f", negative before it.
void AppendTime(std::string& out, U64 sample, U64 triggerSample, float sampleRate);

// Whole nanoseconds of a gap, computed in single precision and truncated;
// saturates where the quotient leaves the 64-bit range.
U64 GapNanoseconds(U64 gapSamples, float sampleRate);

// The interval from the reference to the sample, with its unit and its two
// trailing spaces; "-" when the sample lies before the reference.
void AppendInterval(std::string& out, U64 sample, U64 referenceSample, float sampleRate);

// The same texts computed exactly from the sample numbers: the time is the
// quotient rounded to ten decimals, the gap's nanoseconds are truncated as
// above and its value rounded to three decimals of its unit.
void AppendExactTime(std::string& out, U64 sample, U64 triggerSample, U32 sampleRate);
U64 ExactGapNanoseconds(U64 gapSamples, U32 sampleRate);
void AppendExactInterval(std::string& out, U64 sample, U64 referenceSample, U32 sampleRate);

// The parts of one transaction line, laid out in the transcript's columns.
struct TransactionLine {
    const std::string& prefix;
    const std::string& time;
    const std::string& interval;
    const std::string& hex;
    const std::string& summary;
};

// Appends the line and its line feed; the columns count from the line's own
// start, so `out` may already hold earlier lines.
void AppendTransactionLine(std::string& out, const TransactionLine& line);

// A data byte's line: its text under the summary, after a star.
void AppendDataByteLine(std::string& out, const std::string& text);

} // namespace export_format
