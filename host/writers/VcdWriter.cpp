/*
 * Renders a capture as Value Change Dump text. The sample rate fixes a timescale, the header
 * declares it with one identifier per line, and the initial levels follow at time zero. The
 * transitions of all lines are then merged by sample, each one flipping the level tracked for its
 * line. Samples become file times only when a stamp is printed.
 */
#include "host/writers/VcdWriter.h"

#include <algorithm>
#include <vector>

namespace vornak {

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr U64 kFemtosecondsPerSecond = 1000000000000000ULL;
// Where the period is no whole number of units, sample times are rounded to
// a unit at least this many times finer than a sample.
constexpr U64 kUnitsPerInexactSample = 100;
const char* const kUnitNames[] = {"fs", "ps", "ns", "us", "ms", "s"};

// Identifiers are printable characters from '!' on, one per line.
std::string IdentifierOf(std::size_t line) { return std::string(1, static_cast<char>('!' + line)); }

struct Change {
    U64 sample;
    std::size_t line;
};

std::vector<Change> ChangesInOrder(const sdkhost::Capture& capture) {
    std::vector<Change> changes;
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        for (U64 t : capture.lines[i].transitions)
            changes.push_back(Change{t, i});
    // Changes were gathered line by line, so a stable sort keeps simultaneous ones in line order
    // and the output repeatable.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.sample < b.sample; });
    return changes;
}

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
    // Units are powers of ten, so these divisions are exact: 100000 fs becomes "100 ps".
    while (unit >= 1000 && name + 1 < std::size(kUnitNames)) {
        unit /= 1000;
        ++name;
    }
    return std::to_string(unit) + " " + kUnitNames[name];
}

U64 VcdTimescale::TimeOf(U64 sample) const {
    if (ticksPerSample != 0) return sample * ticksPerSample;
    // The product can exceed 64 bits. Each time is rounded from zero, so errors do not add up: at
    // 24 MHz with 100 ps units, sample 1 is 417 and sample 3 exactly 1250.
    const U128 units = static_cast<U128>(sample) * (kFemtosecondsPerSecond / unitFs);
    return static_cast<U64>((units + sampleRate / 2) / sampleRate);
}

VcdTimescale VcdTimescaleFor(U32 sample_rate) {
    VcdTimescale scale;
    scale.sampleRate = sample_rate;
    scale.unitFs = 1;
    if (sample_rate == 0) return scale;
    const U64 period = kFemtosecondsPerSecond / sample_rate;
    if (kFemtosecondsPerSecond % sample_rate != 0) {
        while (scale.unitFs * 10 * kUnitsPerInexactSample <= period)
            scale.unitFs *= 10;
        return scale;
    }
    // Takes the largest power of ten dividing the period: 8 MHz gives 125000000 fs, hence 1 ns
    // units and 125 ticks per sample.
    while (period % (scale.unitFs * 10) == 0)
        scale.unitFs *= 10;
    scale.ticksPerSample = period / scale.unitFs;
    return scale;
}

void WriteVcd(const sdkhost::Capture& capture, std::ostream& out) {
    const VcdTimescale scale = VcdTimescaleFor(capture.sampleRate);
    WriteHeader(capture, scale, out);
    out << "#0\n";
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        out << (capture.lines[i].initial == BIT_HIGH ? '1' : '0') << IdentifierOf(i) << '\n';

    std::vector<BitState> level;
    for (const auto& line : capture.lines)
        level.push_back(line.initial);
    // Starts at zero because "#0" is already written; changes at sample 0 go under it without a
    // second stamp.
    U64 stamped = 0;
    for (const Change& c : ChangesInOrder(capture)) {
        if (c.sample >= capture.sampleCount) continue;
        if (c.sample != stamped) {
            out << '#' << scale.TimeOf(c.sample) << '\n';
            stamped = c.sample;
        }
        level[c.line] = Invert(level[c.line]);
        out << (level[c.line] == BIT_HIGH ? '1' : '0') << IdentifierOf(c.line) << '\n';
    }
    // The closing stamp keeps the capture's length after the last change; an empty capture ends at
    // "#0".
    if (capture.sampleCount > stamped) out << '#' << scale.TimeOf(capture.sampleCount) << '\n';
}

} // namespace vornak
