#include "host/session/CaptureNotes.h"

#include <algorithm>

#include <AnalyzerSettings.h>
#include <host/Access.h>

#include "host/session/PluginContract.h"

namespace vornak {

namespace {

constexpr auto kBitsList = static_cast<std::size_t>(contract::ModeList::BitsPerWord);
constexpr auto kClockIdleList = static_cast<std::size_t>(contract::ModeList::ClockIdle);
constexpr auto kSampleEdgeList = static_cast<std::size_t>(contract::ModeList::SampleEdge);
constexpr auto kEnableLevelList = static_cast<std::size_t>(contract::ModeList::EnableLevel);

// Null stands for an unassigned line (-1) or an index past the capture's lines. The pointer leads
// into the capture, so it must not outlive it.
const sdkhost::CaptureLine* LineAt(const sdkhost::Capture& capture, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= capture.lines.size()) return nullptr;
    return &capture.lines[static_cast<std::size_t>(index)];
}

// Clock transitions in [from, to).
U64 EdgesIn(const sdkhost::CaptureLine& clock, U64 from, U64 to) {
    // Each bound is the count of transitions before that sample. With transitions at 10, 20 and
    // 30, the range [10, 30) gives 2 - 0 = 2.
    const auto& t = clock.transitions;
    return t.LowerBound(to) - t.LowerBound(from);
}

// The level of a line at a sample.
BitState LevelAt(const sdkhost::CaptureLine& line, U64 sample) {
    // A transition at the sample itself has already taken effect, hence the upper bound. For a
    // line that starts low and changes at 5 and 9, sample 5 has one change and is high, sample 9
    // has two and is low.
    const U64 changes = line.transitions.UpperBound(sample);
    return (changes % 2 == 0) ? line.initial : Invert(line.initial);
}

// Both ends are inclusive, so callers holding an exclusive end subtract one.
std::string Samples(U64 from, U64 to) { return "samples " + std::to_string(from) + "-" + std::to_string(to); }

// What to try for the SPI mode, from what every way of decoding keeps of
// the lines (their levels at the start, their counts of changes), so that
// a streamed run says what the plain one says: the mode whose clock idles
// as the capture's does, never a fixed guess.
std::string ModeAdvice(const sdkhost::Capture& capture, const SpiShape& shape) {
    const sdkhost::CaptureLine* clock = LineAt(capture, shape.clock);
    const sdkhost::CaptureLine* enable = LineAt(capture, shape.enable);
    // The idle level of a line that is not the clock says nothing.
    if (clock && enable && enable->transitions.size() > 4 * clock->transitions.size())
        return "the enable line changes more often than the clock: try --clock and --enable the other way "
               "round";
    if (clock == nullptr) return "try --mode 0 to 3";
    const bool idleHigh = clock->initial == BIT_HIGH;
    if (idleHigh == (shape.clockIdle == BIT_HIGH))
        return "the clock idles as the settings say; 'vornak check' reads the mode from the lines";
    const int mode = (idleHigh ? 2 : 0) + (shape.sampleOnTrailing ? 1 : 0);
    return std::string("the clock idles ") + (idleHigh ? "high" : "low") + ": try --mode " +
           std::to_string(mode);
}

} // namespace

diag::BusShape BusShapeOf(const SpiShape& shape) {
    diag::BusShape bus;
    bus.mosi = shape.mosi;
    bus.miso = shape.miso;
    bus.clock = shape.clock;
    bus.enable = shape.enable;
    bus.clockIdleHigh = shape.clockIdle == BIT_HIGH;
    bus.sampleOnTrailing = shape.sampleOnTrailing;
    bus.enableActiveHigh = shape.enableActiveHigh;
    bus.bits = shape.bits;
    return bus;
}

SpiShape ShapeOf(sdkhost::AnalyzerHost& host) {
    SpiShape shape;
    const AnalyzerSettings* settings = host.GetSettings();
    if (settings == nullptr) return shape;
    const contract::AssignedLines lines(settings);
    shape.clock = lines.Index(contract::SpiLine::Clock);
    shape.enable = lines.Index(contract::SpiLine::Enable);
    shape.mosi = lines.Index(contract::SpiLine::Mosi);
    shape.miso = lines.Index(contract::SpiLine::Miso);
    std::vector<const AnalyzerSettingInterfaceNumberList*> lists;
    for (const AnalyzerSettingInterface* ui : settings->GetInterfaces())
        if (ui->GetType() == INTERFACE_NUMBER_LIST)
            lists.push_back(static_cast<const AnalyzerSettingInterfaceNumberList*>(ui));
    if (lists.size() > kEnableLevelList) {
        shape.bits = static_cast<unsigned>(lists[kBitsList]->GetNumber());
        shape.clockIdle = lists[kClockIdleList]->GetNumber() != 0 ? BIT_HIGH : BIT_LOW;
        shape.sampleOnTrailing = lists[kSampleEdgeList]->GetNumber() != 0;
        shape.enableActiveHigh = lists[kEnableLevelList]->GetNumber() != 0;
    }
    return shape;
}

// Gives at most two notes, the start before the end. The start note is added first, so it survives
// the early returns taken when nothing can be said about the end.
std::vector<std::string> EdgeNotes(const sdkhost::Capture& capture, const SpiShape& shape,
                                   const DecodedPart& part) {
    std::vector<std::string> notes;
    const sdkhost::CaptureLine* clock = LineAt(capture, shape.clock);
    if (clock == nullptr || capture.sampleCount == 0) return notes;
    const U64 end = capture.sampleCount;
    // A bit takes two clock transitions, so 8 bits make 16. Zero bits count as one to keep the
    // remainder below from dividing by zero.
    const U64 edgesPerWord = 2 * static_cast<U64>(shape.bits == 0 ? 1 : shape.bits);
    U64 lastWindowStart = 0;
    if (const sdkhost::CaptureLine* enable = LineAt(capture, shape.enable)) {
        const BitState active = shape.enableActiveHigh ? BIT_HIGH : BIT_LOW;
        // An enable line that doesn't move counts as changing at the capture's end. The note needs
        // a clock edge before firstChange, so firstChange is above zero there and firstChange - 1
        // cannot wrap.
        const U64 firstChange = enable->transitions.empty() ? end : enable->transitions.front();
        // A clock edge before the enable line first moves (the front of a
        // list is kept even where the worker freed what it passed).
        if (enable->initial == active && !clock->transitions.empty() &&
            clock->transitions.front() < firstChange)
            notes.push_back(std::string(part.fromGiven ? "--from falls" : "the capture starts") +
                            " inside an enable window (" + Samples(part.first, firstChange - 1) +
                            "): its words are not decoded");
        // An enable line inactive at the last sample means no window is open there, so the end
        // cuts no word.
        if (LevelAt(*enable, end - 1) != active) return notes;
        if (!enable->transitions.empty()) lastWindowStart = enable->transitions.back();
        if (lastWindowStart == 0) return notes; // one window over the whole capture: skipped already
    }
    // The last window (or, without an enable line, the whole capture) holds
    // whole words plus whatever the capture's end cut off.
    // Where the worker freed the transitions it passed, a last window longer
    // than what is kept cannot be counted: nothing is said rather than a guess.
    if (!clock->transitions.HoldsFrom(lastWindowStart)) return notes;
    const U64 edges = EdgesIn(*clock, lastWindowStart, end);
    // Edges left over after whole words belong to the cut one: 37 edges at 16 per word are two
    // words and 5 edges.
    const U64 cut = edges % edgesPerWord;
    if (cut == 0) return notes;
    const auto& t = clock->transitions;
    // Steps back from the end by the leftover edges to the first of them. In a window of 37 edges
    // starting at index 0 with 5 left over, that is index 32; it is read only if still kept.
    if (!t.HoldsIndex(t.LowerBound(end) - cut)) return notes;
    const U64 firstCutEdge = t[t.LowerBound(end) - cut];
    notes.push_back(std::string(part.toGiven ? "--to falls" : "the capture ends") + " inside a word (" +
                    Samples(firstCutEdge, end - 1) + ", " + std::to_string(cut) + " of its " +
                    std::to_string(edgesPerWord) + " clock edges): it is not decoded");
    return notes;
}

std::string NothingDecodedNote(const sdkhost::Capture& capture, const SpiShape& shape,
                               const AnalyzerResults& results) {
    const sdkhost::CaptureLine* clock = LineAt(capture, shape.clock);
    if (clock == nullptr || clock->transitions.empty()) return "";
    const U64 frames = results.GetNumFrames();
    // Frames the outputs have passed may be freed already: of those nothing
    // can be said, so nothing is.
    const U64 kept = sdkhost::Access::Store(results).FirstKeptFrame();
    if (kept > 0) return "";
    for (U64 i = 0; i < frames; ++i)
        if (!results.GetFrame(i).HasFlag(contract::kFrameError)) return "";
    std::string note = "no SPI word was decoded, though the clock changes " +
                       std::to_string(clock->transitions.size()) + " times; the clock idles " +
                       (clock->initial == BIT_HIGH ? "high" : "low") + " at the start (the settings say " +
                       (shape.clockIdle == BIT_HIGH ? "high" : "low") + ")";
    if (const sdkhost::CaptureLine* enable = LineAt(capture, shape.enable)) {
        const BitState active = shape.enableActiveHigh ? BIT_HIGH : BIT_LOW;
        const std::size_t changes = enable->transitions.size();
        const std::size_t activations = (changes + (enable->initial == active ? 0 : 1)) / 2;
        note += ", and the enable line becomes active " + std::to_string(activations) + " times";
        if (enable->initial == active) note += " (it is active from the start)";
        note += ". Check the SPI mode (" + ModeAdvice(capture, shape) +
                ") and the enable line (try --enable none, or --enable-active-high)";
    } else {
        note += ". Check the SPI mode (" + ModeAdvice(capture, shape) + ")";
    }
    return note;
}

} // namespace vornak
