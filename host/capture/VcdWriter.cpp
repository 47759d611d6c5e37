/*
 * Turns a capture into Value Change Dump text: a header naming the wires, the levels at time 0,
 * then a line per level change under a time stamp. A capture stores the samples at which a line
 * changes, not its new level, so the writer keeps a running level per line and flips it. The time
 * unit is worked out from the sample rate before anything is written, since the header states it
 * and the stamps are counted in it. Changes arrive stretch by stretch, merged across lines, while
 * the levels and the last stamp carry over from one stretch to the next.
 */
#include "host/capture/VcdWriter.h"

#include <vector>

namespace vornak {

namespace {

// `__extension__` keeps pedantic builds from warning about the 128-bit type, which is no part of
// standard C++.
__extension__ typedef unsigned __int128 U128;

constexpr U64 kFemtosecondsPerSecond = 1000000000000000ULL;
// Where the period is no whole number of units, sample times are rounded to
// a unit at least this many times finer than a sample.
constexpr U64 kUnitsPerInexactSample = 100;
// In steps of 1000 from the femtosecond: `Text` moves one name on for each division, so the order
// matters.
const char* const kUnitNames[] = {"fs", "ps", "ns", "us", "ms", "s"};

// Identifiers are printable characters from '!' on, one per line.
std::string IdentifierOf(std::size_t line) { return std::string(1, static_cast<char>('!' + line)); }

// Walks a stretch's transitions merged in time order, lines in their order
// within a sample, without copying them: a capture has a handful of lines
// and may have millions of transitions.
class ChangeMerger {
  public:
    explicit ChangeMerger(const CaptureStretch& stretch)
        : mStretch(stretch), mNext(stretch.transitions.size(), 0) {}

    // False once every transition of the stretch is taken.
    bool Next(U64& sample, std::size_t& line) {
        bool found = false;
        for (std::size_t i = 0; i < mNext.size(); ++i) {
            const std::vector<U64>& t = mStretch.transitions[i];
            if (mNext[i] >= t.size()) continue;
            // The strict comparison lets the lowest line win a tie. The other lines at that sample
            // stay untaken and come out in the following calls.
            if (!found || t[mNext[i]] < sample) {
                sample = t[mNext[i]];
                line = i;
                found = true;
            }
        }
        if (found) ++mNext[line];
        return found;
    }

  private:
    // Held by reference, so the stretch must outlive the merger.
    const CaptureStretch& mStretch;
    std::vector<std::size_t> mNext;
};

void WriteHeader(const sdkhost::Capture& capture, const VcdTimescale& scale, std::ostream& out) {
    out << "$comment\n  " << capture.lines.size() << " lines at " << capture.sampleRate << " Hz, "
        << capture.sampleCount << " samples, written by vornak\n$end\n";
    out << "$version vornak " << VORNAK_VERSION << " $end\n";
    out << "$timescale " << scale.Text() << " $end\n";
    out << "$scope module vornak $end\n";
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        out << "$var wire 1 " << IdentifierOf(i) << ' ' << capture.lines[i].name << " $end\n";
    out << "$upscope $end\n$enddefinitions $end\n";
}

} // namespace

std::string VcdTimescale::Text() const {
    U64 unit = unitFs;
    std::size_t name = 0;
    // At 10 MHz the unit is 100000000 fs; two divisions leave 100 and reach "ns", giving "100 ns".
    // A power of ten thus ends as 1, 10 or 100, the numbers a VCD timescale may have.
    while (unit >= 1000 && name + 1 < std::size(kUnitNames)) {
        unit /= 1000;
        ++name;
    }
    return std::to_string(unit) + " " + kUnitNames[name];
}

U64 VcdTimescale::TimeOf(U64 sample) const {
    if (ticksPerSample != 0) return sample * ticksPerSample;
    // Worked out from the sample number each time, so rounding errors don't add up. The product
    // needs 128 bits: with a 1 fs unit it passes 64 bits after some 18000 samples. Adding half the
    // rate rounds to the nearest unit: at 3 Hz the unit is 1 ms, and sample 2 falls at (2000 + 1)
    // / 3 = 667.
    const U128 units = static_cast<U128>(sample) * (kFemtosecondsPerSecond / unitFs);
    return static_cast<U64>((units + sampleRate / 2) / sampleRate);
}

VcdTimescale VcdTimescaleFor(U32 sample_rate) {
    VcdTimescale scale;
    scale.sampleRate = sample_rate;
    scale.unitFs = 1;
    if (sample_rate == 0) return scale;
    const U64 period = kFemtosecondsPerSecond / sample_rate;
    // At 24 MHz the period is 41666666.67 fs. The unit grows to 100000 fs (100 ps), about 417
    // units a sample; ten times coarser would leave fewer than 100.
    if (kFemtosecondsPerSecond % sample_rate != 0) {
        while (scale.unitFs * 10 * kUnitsPerInexactSample <= period)
            scale.unitFs *= 10;
        return scale;
    }
    // At 8 MHz the period is 125000000 fs, so the unit stops at 1000000 fs (1 ns) and a sample is
    // 125 ticks.
    while (period % (scale.unitFs * 10) == 0)
        scale.unitFs *= 10;
    scale.ticksPerSample = period / scale.unitFs;
    return scale;
}

void WriteVcd(CaptureSource& source, std::ostream& out, U64 stretchSamples) {
    const sdkhost::Capture& header = source.Header();
    const VcdTimescale scale = VcdTimescaleFor(header.sampleRate);
    WriteHeader(header, scale, out);
    out << "#0\n";
    for (std::size_t i = 0; i < header.lines.size(); ++i)
        out << (header.lines[i].initial == BIT_HIGH ? '1' : '0') << IdentifierOf(i) << '\n';

    std::vector<BitState> level;
    for (const auto& line : header.lines)
        level.push_back(line.initial);
    // Time 0 is already stamped, so a change at sample 0 goes under it without a second "#0".
    // Changes sharing a sample share one stamp, even across calls of the callback.
    U64 stamped = 0;
    ForEachStretch(source, stretchSamples, [&](const CaptureStretch& stretch) {
        ChangeMerger changes(stretch);
        U64 sample = 0;
        std::size_t line = 0;
        while (changes.Next(sample, line)) {
            if (sample != stamped) {
                out << '#' << scale.TimeOf(sample) << '\n';
                stamped = sample;
            }
            level[line] = Invert(level[line]);
            out << (level[line] == BIT_HIGH ? '1' : '0') << IdentifierOf(line) << '\n';
        }
    });
    // Left out when the last stamp already stands at the capture's end, or when the capture is
    // empty.
    if (header.sampleCount > stamped) out << '#' << scale.TimeOf(header.sampleCount) << '\n';
}

void WriteVcd(const sdkhost::Capture& capture, std::ostream& out) {
    WholeCapture source(capture);
    WriteVcd(source, out);
}

} // namespace vornak
