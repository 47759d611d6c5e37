/*
 * Turns the recorded start of a capture's lines and the signs gathered from its decoded traffic
 * into findings about the bus, each built from a row of one rule table. CheckBus drives it: the
 * checks on the lines run first, from the most basic fault to the SPI mode, and stop at a swapped
 * clock or too slow a sampling, because what follows would measure nonsense. The checks on the
 * traffic then run only as far as the earlier findings leave the decoding believable. The
 * measurements rest on medians and large majorities, so that a few glitches or pauses do not
 * decide a result. Nothing is kept between calls.
 */
#include "diagnostics/BusRules.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics/BusLines.h"
#include "diagnostics/ChipFacts.h"

namespace diag {

namespace {

using S = Severity;
using C = Certainty;

// Make looks the rows up by id and HidesTraffic lists some of the same ids, so an id changed here
// has to change in both. The severity and certainty are what a finding starts with; CheckMode
// lowers the certainty of spi-mode where it could measure the idle level only.
const std::vector<Rule> kBus = {
    {"sample-rate", S::Blocker, C::Certain,
     "Sample at 4 times the SPI clock or more, 8 times to be safe (16 MHz or more for a 2 MHz clock); the "
     "TRF7970A's clock is at most 2 MHz in the Linux driver.",
     "sampling: a bit needs several samples to be seen whole", nullptr},
    {"clock-enable-swapped", S::Blocker, C::Likely,
     "Swap the clock and enable lines: --clock and --enable name each other's channel.",
     "the clock toggles for every bit, the enable line once per access", nullptr},
    {"mosi-miso-swapped", S::Blocker, C::Likely,
     "Swap the data lines: give --mosi the channel now decoded as MISO and --miso the other.",
     "TRF7970A datasheet SPI section: the first MISO byte of a window is a don't-care", nullptr},
    {"decode-mode", S::Blocker, C::Certain,
     "Decode with the mode the capture shows (the --mode the message names); the firmware's own mode is "
     "another question (see spi-mode).",
     "the clock's idle level and the edge data changes on, read from the capture", nullptr},
    {"not-trf7970a", S::Blocker, C::Likely,
     "Check the channel map (--mosi, --miso, --clock, --enable), the word width (--bits 8) and the SPI mode, "
     "and "
     "whether another chip shares the bus (its chip select frames other windows).",
     "TRF7970A datasheet (SLOS743M) command and address byte format, register overview", nullptr},
    {"spi-mode", S::Blocker, C::Certain,
     "Set the MCU's SPI to mode 1: CPOL = 0 (clock idle low), CPHA = 1 (data set on the rising edge, sampled "
     "by the chip on the falling one).",
     "TRF7970A datasheet SPI section (\"MOSI changes on the rising edge, and is validated in the reader on "
     "the "
     "falling edge\"); Linux SPI_MODE_1; hydrafw; NFCLink nfc_spi.c",
     nullptr},
    {"no-enable-line", S::Major, C::Certain,
     "Capture the chip-select line and assign it with --enable: without it a continuous access has no end.",
     "TRF7970A datasheet SPI (\"Communication is terminated when the Slave Select signal goes high\")",
     nullptr},
    {"dummy-clock", S::Minor, C::Hint,
     "Leave out the dummy clock after direct commands: the TRF7970A does not need the TRF7960's workaround.",
     "SLOA140B 1.3 (TRF7960 dummy clock); SLOA248B 4.1 (TRF7960A only)", nullptr},
};

// The share one side must reach before it is believed: with 10 votes, 8 against 2 decides and 7
// against 3 does not.
constexpr double kMajority = 0.8;
// Compared with twice the half period, which is a whole number of samples, so only a half period
// of 1 sample (2 samples a bit) falls below it; a half period of 2 gives exactly 4 and passes.
constexpr double kLeastSamplesPerBit = 4.0;

// Gives null for an unassigned line (-1) and for an index past the capture's lines, so callers
// test the pointer and not the index. It points into `c` and lasts no longer than `c` does.
const StartLine* LineAt(const BusStart& c, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c.size()) return nullptr;
    return &c[static_cast<std::size_t>(index)];
}

// The index of the first change above `sample` (at or above, for Lower).
U64 Upper(const std::vector<U64>& changes, U64 sample) {
    // A change at `sample` itself is counted as having happened, which is what HighAt needs to
    // give the level from that sample on.
    return static_cast<U64>(std::upper_bound(changes.begin(), changes.end(), sample) - changes.begin());
}
U64 Lower(const std::vector<U64>& changes, U64 sample) {
    // A change at `sample` itself is left out of the count, so the difference of two calls covers
    // a span that includes its first sample and excludes its last.
    return static_cast<U64>(std::lower_bound(changes.begin(), changes.end(), sample) - changes.begin());
}

// A line's changes in the whole capture: its start may hold fewer.
U64 Changes(const BusInput& in, int index) {
    // The whole capture's count comes first and the start is only a fallback. For MISO the
    // difference matters: BusLines records the clock, enable and MOSI lines, so a MISO on a line
    // of its own has an empty start and would look as if it never moved.
    if (index >= 0 && static_cast<std::size_t>(index) < in.changes.size())
        return in.changes[static_cast<std::size_t>(index)];
    const StartLine* line = in.lines ? LineAt(*in.lines, index) : nullptr;
    return line ? line->changes.size() : 0;
}

// The level after the line's change number `index` (0 the first).
bool HighAfter(const StartLine& line, U64 index) {
    // Levels are not stored; they follow from the first level and the parity of the changes. A
    // line that starts high is low after change 0 and high again after change 1.
    return (line.initial == BIT_HIGH) != ((index + 1) % 2 == 1);
}

// With a line that starts low and changes at 100 and 106, sample 99 gives low, 100 to 105 high,
// and 106 low again. Before the first change the initial level holds.
bool HighAt(const StartLine& line, U64 sample) {
    const U64 changes = Upper(line.changes, sample);
    return changes == 0 ? line.initial == BIT_HIGH : HighAfter(line, changes - 1);
}

// The usual time between two clock edges: the half period, in samples.
U64 HalfPeriod(const StartLine& clock) {
    // The median is used because the pauses between words and windows are far longer than a half
    // period: gaps of 6, 400, 6, 7 and 6 samples give 6, where their mean would be 85. Fewer than
    // two edges give 0, which callers must take as unknown.
    const std::vector<U64>& t = clock.changes;
    std::vector<U64> gaps;
    const U64 n = std::min<U64>(t.size(), kMostEdges);
    for (U64 i = 1; i < n; ++i)
        gaps.push_back(t[i] - t[i - 1]);
    if (gaps.empty()) return 0;
    // Only the middle element has to be in its sorted place, so a partial ordering is enough;
    // `gaps` is left otherwise unsorted.
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// None means either no votes at all or no side with a large enough share, and callers treat both
// as not measured.
std::optional<bool> Majority(U64 yes, U64 no) {
    const U64 all = yes + no;
    if (all == 0) return std::nullopt;
    if (static_cast<double>(yes) >= kMajority * static_cast<double>(all)) return true;
    if (static_cast<double>(no) >= kMajority * static_cast<double>(all)) return false;
    return std::nullopt;
}

// Each opening of a window votes with the clock's level at that moment, since the clock has to be
// at rest when chip select becomes active. An opening is a change after which the enable line is
// at its active level; closings do not vote.
std::optional<bool> IdleLevel(const BusStart& c, const BusShape& shape, const StartLine& clock) {
    U64 high = 0, low = 0;
    auto count = [&](bool level) { (level ? high : low) += 1; };
    if (const StartLine* enable = LineAt(c, shape.enable)) {
        const std::vector<U64>& t = enable->changes;
        for (U64 j = 0; j < t.size() && j < 2 * kMostWindows; ++j)
            if (HighAfter(*enable, j) == shape.enableActiveHigh) count(HighAt(clock, t[j]));
    }
    // Without windows that open, the level the clock rests at: where it
    // starts, and in its long pauses.
    if (high + low == 0) {
        // The first level is one vote, and each gap longer than 8 half periods adds the level held
        // during it. With a half period of 6 samples, a gap of 48 does not count and one of 49
        // does.
        count(clock.initial == BIT_HIGH);
        const U64 half = HalfPeriod(clock);
        const std::vector<U64>& t = clock.changes;
        for (U64 i = 1; i < t.size() && i < kMostEdges; ++i)
            if (t[i] - t[i - 1] > 8 * half) count(HighAfter(clock, i - 1));
    }
    return Majority(high, low);
}

// Three significant digits, in MHz from 1 MHz up and in kHz below: 12000000 gives "12 MHz" and
// 500000 gives "500 kHz".
std::string Hz(double hz) {
    char text[32];
    if (hz >= 1e6)
        std::snprintf(text, sizeof text, "%.3g MHz", hz / 1e6);
    else
        std::snprintf(text, sizeof text, "%.3g kHz", hz / 1e3);
    return text;
}

// Adding half of the whole before dividing rounds to the nearest percent: 2 of 3 is (200 + 1) / 3
// = 67. An empty whole gives 0% instead of a division by zero.
std::string Percent(U64 part, U64 whole) {
    return std::to_string(whole == 0 ? 0 : (part * 100 + whole / 2) / whole) + "%";
}

// `id` has to be the id of a row in kBus, as the row found is used without a test. Setting `bus`
// marks the finding as one about the lines and not about the traffic.
Finding Make(const char* id, std::string message, U64 sample, std::string brief) {
    const Rule& r =
        *std::find_if(kBus.begin(), kBus.end(), [&](const Rule& x) { return std::string(x.id) == id; });
    Finding f;
    f.rule = r.id;
    f.severity = r.severity;
    f.certainty = r.certainty;
    f.message = std::move(message);
    f.advice = r.advice;
    f.source = r.source;
    f.sample = sample;
    f.bus = true;
    f.brief = std::move(brief);
    return f;
}

// With bit 7 set the byte is a command: bits 6 and 5 must be clear and the low five bits a defined
// code, so 0xA3 fails on bit 5 whatever its code. With bit 7 clear it is a register access, and
// only the low five bits, the address, are judged.
bool PlausibleFirstByte(U8 b) {
    if ((b & 0x80) != 0) return (b & 0x60) == 0 && chip::IsDefinedCommand(b & 0x1F);
    return !chip::IsReserved(b & 0x1F);
}

} // namespace

const std::vector<Rule>& BusRules() { return kBus; }

// CPOL gives 2 and CPHA gives 1, so a clock that idles high with data set on the leading edge is
// mode 3. With either part unknown there is no number, and CheckMode falls back to the polarity
// alone.
std::optional<int> MeasuredMode::Mode() const {
    if (!clockIdleHigh || !changesAfterLeading) return std::nullopt;
    return (*clockIdleHigh ? 2 : 0) + (*changesAfterLeading ? 1 : 0);
}

// For mode 2 the clock idles high and data is not set on the leading edge; leading is falling
// there, so the text says set on the rising edge and sampled on the falling one.
std::string ModeText(int mode) {
    const bool idleHigh = mode >= 2, setOnLeading = mode % 2 == 1;
    // The leading edge leaves the idle level: rising when the clock idles low.
    const bool setOnRising = setOnLeading != idleHigh;
    return "mode " + std::to_string(mode) + " (clock idle " + (idleHigh ? "high" : "low") +
           ", data set on the " + (setOnRising ? "rising" : "falling") + " edge and sampled on the " +
           (setOnRising ? "falling" : "rising") + " one)";
}

// Fills in as much as the lines show and returns early with the rest unset: the idle level first,
// because without it no edge can be called leading or trailing, then the phase from where MOSI
// changes fall between clock edges.
MeasuredMode MeasureMode(const BusStart& c, const BusShape& shape) {
    MeasuredMode m;
    const StartLine* clock = LineAt(c, shape.clock);
    if (!clock || clock->changes.size() < 4) return m;
    m.clockIdleHigh = IdleLevel(c, shape, *clock);
    const StartLine* mosi = LineAt(c, shape.mosi);
    const U64 half = HalfPeriod(*clock);
    if (!m.clockIdleHigh || !mosi || half == 0) return m;
    U64 leading = 0, trailing = 0, firstLeading = 0, firstTrailing = 0;
    const std::vector<U64>& edges = clock->changes;
    const std::vector<U64>& changes = mosi->changes;
    for (U64 i = 0; i < changes.size() && i < kMostChanges; ++i) {
        const U64 x = changes[i];
        // `k` is the first edge after the MOSI change, so edge k - 1 is the one it follows, or
        // coincides with. Changes before the first edge or after the last have no pair of edges
        // around them and are skipped.
        const U64 k = Upper(edges, x);
        if (k == 0 || k >= edges.size()) continue;
        // Only a change just after an edge, with the next edge close behind,
        // lies inside a word and shows which edge the sender shifts on.
        if (x - edges[k - 1] >= half || 2 * (edges[k] - x) > 3 * half) continue;
        // The leading edge is the one that takes the clock away from its idle level. With a half
        // period of 6, edges at 100 and 106 and a change at 101, the change is 1 sample after its
        // edge and 5 before the next (10 <= 18), so it votes for the edge at 100; with the next
        // edge at 130 it would be skipped (58 > 18).
        const bool isLeading = HighAfter(*clock, k - 1) != *m.clockIdleHigh;
        if (isLeading && leading++ == 0) firstLeading = x;
        if (!isLeading && trailing++ == 0) firstTrailing = x;
    }
    // Fewer than four votes leave the phase unknown while the idle level already found is still
    // returned.
    if (leading + trailing < 4) return m;
    m.changesAfterLeading = Majority(leading, trailing);
    // Taken from the side that won, so that the finding points at a change that shows the reported
    // phase and not at a stray one.
    if (m.changesAfterLeading) m.firstChange = *m.changesAfterLeading ? firstLeading : firstTrailing;
    return m;
}

// Cuts the capture down through BusLines, so the same limits apply as for a capture recorded while
// it was read. TakeWhole throws std::logic_error if the beginning of a line it needs has been
// freed.
MeasuredMode MeasureMode(const sdkhost::Capture& capture, const BusShape& shape) {
    BusLines lines(shape);
    lines.TakeWhole(capture);
    return MeasureMode(lines.Start(capture), shape);
}

namespace {

// `cut` counts windows that stop inside a word and `dummy` those with exactly one clock pulse too
// many. The first* samples are where such a window opens and mean something only when their count
// is above 0.
struct WindowClocks {
    U64 windows = 0, cut = 0, dummy = 0;
    U64 firstCut = 0, firstDummy = 0;
};

// The clock edges of every whole window, against the words they should make.
WindowClocks CountWindowClocks(const BusStart& c, const BusShape& shape) {
    WindowClocks w;
    const StartLine* clock = LineAt(c, shape.clock);
    const StartLine* enable = LineAt(c, shape.enable);
    if (!clock || !enable) return w;
    // Each bit is two clock edges, so words of 8 bits make 16. A width of 0 is taken as 1, as the
    // remainder below cannot be taken by 0.
    const U64 perWord = 2 * static_cast<U64>(shape.bits == 0 ? 1 : shape.bits);
    const std::vector<U64>& t = enable->changes;
    // A window needs both its opening and its closing change, so one already open when the capture
    // starts, or still open where the kept changes end, is not counted.
    for (U64 j = 0; j + 1 < t.size() && w.windows < kMostWindows; ++j) {
        if (HighAfter(*enable, j) != shape.enableActiveHigh) continue;
        const U64 from = t[j], to = t[j + 1];
        // An edge in the sample where the window opens belongs to it, and one in the sample where
        // it closes does not. The clock's start reaches at least as far as the enable line's, so
        // no edge of a kept window is missing.
        const U64 edges = Lower(clock->changes, to) - Lower(clock->changes, from);
        ++w.windows;
        // With 16 edges a word, 32 edges leave 0 and are whole, 18 leave 2 and are one extra
        // pulse, and 21 leave 5 and are a cut word. With 1-bit words a remainder of 2 cannot
        // occur.
        const U64 rest = edges % perWord;
        if (rest == 2 && w.dummy++ == 0) w.firstDummy = from;
        if (rest != 0 && rest != 2 && w.cut++ == 0) w.firstCut = from;
    }
    return w;
}

// The names of two lines for an advice to swap them, where the capture is kept.
std::string SwapAdvice(const BusInput& in, const char* option1, int line1, const char* option2, int line2) {
    // The names are crossed on purpose: the first option gets the second line's name and the other
    // way round. Where either line is missing the text is empty and the message stands without it.
    const StartLine* a = in.lines ? LineAt(*in.lines, line1) : nullptr;
    const StartLine* b = in.lines ? LineAt(*in.lines, line2) : nullptr;
    if (!a || !b) return "";
    return std::string(" (try ") + option1 + " " + b->name + " " + option2 + " " + a->name + ")";
}

// Looks at the first byte of each window on both lines. Fewer than three windows, or a data line
// left unassigned, give no verdict.
void CheckSwap(const BusInput& in, std::vector<Finding>& out) {
    const std::vector<WindowStart>& w = in.signs.windows;
    if (w.size() < 3 || in.shape.miso < 0 || in.shape.mosi < 0) return;
    std::vector<U64> mosiValues(256, 0);
    U64 misoPlausible = 0, misoDistinct = 0;
    std::vector<bool> misoSeen(256, false);
    for (const WindowStart& s : w) {
        ++mosiValues[s.mosi];
        // 0x00 is not counted as plausible, since a MISO that rests low gives it in every window
        // and would pass for a register address.
        if (PlausibleFirstByte(s.miso) && s.miso != 0x00) ++misoPlausible;
        if (!misoSeen[s.miso]) ++misoDistinct;
        misoSeen[s.miso] = true;
    }
    const U64 dominant = *std::max_element(mosiValues.begin(), mosiValues.end());
    const double n = static_cast<double>(w.size());
    // The chip's first MISO byte is a don't-care it repeats; the firmware's
    // first MOSI byte names a command or register and varies.
    if (static_cast<double>(dominant) < kMajority * n || static_cast<double>(misoPlausible) < kMajority * n ||
        misoDistinct < 3)
        return;
    out.push_back(Make(
        "mosi-miso-swapped",
        "The command and address bytes are on the line decoded as MISO: " + Percent(misoPlausible, w.size()) +
            " of the " + std::to_string(w.size()) +
            " windows start with one there, while MOSI starts nearly all of them with the same "
            "byte, as the chip's don't-care byte does" +
            SwapAdvice(in, "--mosi", in.shape.mosi, "--miso", in.shape.miso),
        0, "MOSI and MISO are swapped"));
}

// Can report two separate things: that the decoding used another mode than the capture shows, and
// that the firmware's mode is not the chip's. A mode 3 capture decoded as mode 1 gives both,
// decoded as mode 3 only the second, and a mode 1 capture decoded as mode 0 only the first.
void CheckMode(const BusInput& in, std::vector<Finding>& out) {
    const MeasuredMode m = MeasureMode(*in.lines, in.shape);
    if (!m.clockIdleHigh) return;
    const int settingsMode = (in.shape.clockIdleHigh ? 2 : 0) + (in.shape.sampleOnTrailing ? 1 : 0);
    const std::optional<int> mode = m.Mode();
    if (mode) {
        if (*mode != settingsMode)
            out.push_back(Make("decode-mode",
                               "The capture shows SPI " + ModeText(*mode) + " but was decoded as mode " +
                                   std::to_string(settingsMode) + ": decode it with --mode " +
                                   std::to_string(*mode),
                               m.firstChange, "the capture was decoded in the wrong SPI mode"));
        if (*mode != 1) {
            Finding f =
                Make("spi-mode",
                     "The firmware drives SPI " + ModeText(*mode) +
                         ", but the TRF7970A samples MOSI on the falling edge and needs mode 1 (CPOL = 0, "
                         "CPHA = 1); to read this capture as it was sent, decode it with --mode " +
                         std::to_string(*mode),
                     m.firstChange, "the firmware drives SPI mode " + std::to_string(*mode));
            out.push_back(std::move(f));
        }
        return;
    }
    // The idle level alone: the phase could not be told.
    if (*m.clockIdleHigh != in.shape.clockIdleHigh)
        out.push_back(Make("decode-mode",
                           std::string("The clock idles ") + (*m.clockIdleHigh ? "high" : "low") +
                               " but was decoded with --cpol " + (in.shape.clockIdleHigh ? "1" : "0") +
                               ": decode it with --cpol " + (*m.clockIdleHigh ? "1" : "0"),
                           0, "the capture was decoded with the wrong clock polarity"));
    // Idle high means mode 2 or 3, neither of which is mode 1, so this can be said without the
    // phase. It is marked likely where the row says certain.
    if (*m.clockIdleHigh) {
        Finding f =
            Make("spi-mode",
                 "The clock idles high (CPOL = 1), but the TRF7970A needs it idle low (SPI mode 1: CPOL = "
                 "0, CPHA = 1)",
                 0, "the clock idles high");
        f.certainty = C::Likely;
        out.push_back(std::move(f));
    }
}

// Signs with a count of 0 are left out, and the rest are joined as in "3 a, 2 b and 1 c". With
// none left the text is empty.
std::string SignsText(const TrafficSigns& s, const WindowClocks& w, U64 silentReads) {
    std::vector<std::string> parts;
    auto add = [&](U64 n, const char* what) {
        if (n > 0) parts.push_back(std::to_string(n) + " " + what);
    };
    add(s.undefinedCommands, "undefined command codes");
    add(s.commandBitsSet, "command bytes with bits 6-5 set");
    add(s.emptyAccesses, "register accesses with no data");
    add(s.reservedRegisters, "accesses of reserved or test registers");
    add(s.readOnlyWrites, "writes of read-only registers");
    add(s.writeOnlyReads, "reads of write-only registers");
    add(s.reservedModes, "ISO Control values that name no protocol");
    add(w.cut, "windows ending inside a word");
    add(silentReads, "reads that return nothing (MISO never changes)");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

} // namespace

namespace {

// What the lines alone show: clock and enable swapped, too slow a sample
// rate, the SPI mode.
void CheckLines(const BusInput& in, std::vector<Finding>& out) {
    const BusStart& c = *in.lines;
    const StartLine* clock = LineAt(c, in.shape.clock);
    const StartLine* enable = LineAt(c, in.shape.enable);
    const double rate = static_cast<double>(in.sampleRate == 0 ? 1 : in.sampleRate);
    const U64 clockChanges = Changes(in, in.shape.clock), enableChanges = Changes(in, in.shape.enable);
    // With one 8-bit word a window the real clock changes 16 times and the enable line twice, so
    // swapped lines show 16 against 2, well past the factor of 4. This comes first because the
    // rate and mode checks below would otherwise measure the enable line as if it were the clock.
    if (clock && enable && clockChanges >= 2 && enableChanges > 4 * clockChanges) {
        out.push_back(Make("clock-enable-swapped",
                           "The line decoded as the enable line changes " + std::to_string(enableChanges) +
                               " times, the clock only " + std::to_string(clockChanges) +
                               ": the two are swapped" +
                               SwapAdvice(in, "--clock", in.shape.clock, "--enable", in.shape.enable),
                           0, "the clock and enable lines are swapped"));
        return;
    }
    // Below 16 clock changes in the whole capture the median gap is not trusted, and 0 skips the
    // sample rate check. A `half` above 0 also means the clock's start holds edges, which the use
    // of its first change relies on.
    const U64 half = clock && clockChanges >= 16 ? HalfPeriod(*clock) : 0;
    if (half > 0 && static_cast<double>(2 * half) < kLeastSamplesPerBit) {
        out.push_back(Make("sample-rate",
                           "The clock changes every " + std::to_string(half) +
                               (half == 1 ? " sample" : " samples") + ": " + std::to_string(2 * half) +
                               " samples a bit at " + Hz(rate) +
                               ", fewer than the 4 a bit needs (the SPI clock looks like " +
                               Hz(rate / (2.0 * static_cast<double>(half))) +
                               ", and may be faster than so slow a capture shows)",
                           clock->changes.front(), "the capture is sampled too slowly for its clock"));
        return;
    }
    CheckMode(in, out);
}

} // namespace

// The order matters: each step reads the findings already in `out` to decide whether the decoded
// traffic can still be judged. With no lines, the steps that need them are left out and those on
// the signs still run.
std::vector<Finding> CheckBus(const BusInput& in) {
    std::vector<Finding> out;
    if (in.lines) CheckLines(in, out);
    if (std::none_of(out.begin(), out.end(), HidesTraffic)) CheckSwap(in, out);
    // A rate of 0 is taken as 1 so that the time below can be divided by it. Both samples are
    // turned into doubles before the subtraction, because an access before the trigger has a
    // negative time that unsigned numbers would wrap.
    const double rate = static_cast<double>(in.sampleRate == 0 ? 1 : in.sampleRate);
    if (in.shape.enable < 0 && in.signs.continuousAt)
        out.push_back(Make(
            "no-enable-line",
            "No enable line is assigned, so the continuous access at " +
                TimeText((static_cast<double>(*in.signs.continuousAt) - static_cast<double>(in.trigger)) /
                         rate) +
                " takes every byte after it: only chip select ends an access",
            *in.signs.continuousAt, "accesses cannot be told apart without the enable line"));
    const WindowClocks w = in.lines ? CountWindowClocks(*in.lines, in.shape) : WindowClocks();
    // Asked again here, because a data line swap or a missing enable line may have been added
    // since the first test.
    const bool readable = std::none_of(out.begin(), out.end(), HidesTraffic);
    if (w.dummy > 0 && readable)
        out.push_back(Make("dummy-clock",
                           std::to_string(w.dummy) +
                               " windows end with one clock pulse past their last word (the "
                               "dummy clock a TRF7960 needs)",
                           w.firstDummy, "dummy clocks follow direct commands"));
    // A MISO that never moves answers nothing: every read returns the same
    // byte. Where the traffic has the chip's direct commands, it is a
    // TRF7970A's that does not answer, which the rules on the traffic tell.
    const StartLine* miso = in.lines ? LineAt(*in.lines, in.shape.miso) : nullptr;
    const bool silent = miso && Changes(in, in.shape.miso) == 0 && in.signs.definedCommands == 0;
    const U64 silentReads = silent ? in.signs.reads : 0;
    const U64 odd = in.signs.Odd() + w.cut + silentReads;
    // Cut windows are added to both sides of the ratio, and a quarter of odd ones is enough: 19
    // transactions with 4 odd signs and 1 cut window give 5 of 20, and 4 * 5 >= 20 reports it. A
    // word width other than 8 is reported whatever the counts.
    const U64 all = in.signs.transactions + w.cut;
    const bool otherWidth = in.shape.bits != 8;
    if (readable && (otherWidth || (odd > 0 && 4 * odd >= all))) {
        std::string why = otherWidth ? "it is decoded in words of " + std::to_string(in.shape.bits) +
                                           " bits, and the TRF7970A's are 8"
                                     : "of " + std::to_string(in.signs.transactions) + " transactions, " +
                                           SignsText(in.signs, w, silentReads);
        // A firmware whose chip select goes high after every byte looks so too.
        if (!otherWidth && 2 * in.signs.emptyAccesses > odd)
            why += " (accesses cut after their first byte: chip select may go high after every byte)";
        out.push_back(Make("not-trf7970a", "This does not look like TRF7970A traffic: " + why, 0,
                           "the capture does not look like TRF7970A traffic"));
    }
    return out;
}

bool HidesTraffic(const Finding& f) {
    // spi-mode and dummy-clock are left out because they describe the firmware: a capture decoded
    // in the mode it was sent in still reads correctly, and a wrong decoding mode is reported by
    // decode-mode as well.
    for (const char* id : {"sample-rate", "clock-enable-swapped", "mosi-miso-swapped", "decode-mode",
                           "not-trf7970a", "no-enable-line"})
        if (f.rule == id) return true;
    return false;
}

} // namespace diag
