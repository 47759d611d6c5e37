// Markers are stored a word each, with the rare ones that do not fit kept
// whole aside: every marker must read back exactly as it was added, in its
// place among the others.
#include <gtest/gtest.h>

#include <host/ResultsStore.h>

namespace {

struct MarkerCase {
    const char* what;
    U64 sample;
    S32 type;
};

const MarkerCase kCases[] = {
    {"first sample", 0, AnalyzerResults::UpArrow},
    {"an ordinary clock marker", 123456789, AnalyzerResults::DownArrow},
    {"error square", 42, AnalyzerResults::ErrorSquare},
    {"largest sample that packs", (U64{1} << 56) - 1, AnalyzerResults::UpArrow},
    {"smallest sample that does not", U64{1} << 56, AnalyzerResults::DownArrow},
    {"last sample number", ~U64{0}, AnalyzerResults::ErrorSquare},
    {"largest type that packs", 7, 254},
    {"type 255", 7, 255},
    {"negative type", 7, -1},
    {"large type", 9, 1 << 20},
};

TEST(MarkerStorage, EveryMarkerReadsBackAsAddedAndInOrder) {
    const Channel clock(0, 2, DIGITAL_CHANNEL);
    const Channel other(0, 3, DIGITAL_CHANNEL);
    sdkhost::ResultsStore store;
    // Each case between two ordinary markers, so that a misplaced escape
    // would shift its neighbours.
    for (const MarkerCase& c : kCases) {
        store.AddMarker(1000, AnalyzerResults::UpArrow, clock);
        store.AddMarker(c.sample, static_cast<AnalyzerResults::MarkerType>(c.type), clock);
        store.AddMarker(c.sample, static_cast<AnalyzerResults::MarkerType>(c.type), other);
    }
    store.Commit();
    ASSERT_EQ(store.MarkerCount(clock), 2 * std::size(kCases));
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const MarkerCase& c = kCases[i];
        SCOPED_TRACE(c.what);
        const sdkhost::MarkerRecord before = store.GetMarker(clock, 2 * i);
        EXPECT_EQ(before.sample, 1000u);
        EXPECT_EQ(before.type, AnalyzerResults::UpArrow);
        for (const Channel& channel : {clock, other}) {
            const sdkhost::MarkerRecord m = store.GetMarker(channel, channel == clock ? 2 * i + 1 : i);
            EXPECT_EQ(m.sample, c.sample);
            EXPECT_EQ(static_cast<S32>(m.type), c.type);
        }
    }
}

} // namespace
