// The start of the lines the checks of the bus read: recorded in pieces as
// a reader hands them over, it is the start taken from the capture held
// whole; it stays bounded however long the lines are; and where every line
// has shown what the checks read, they find on it what they find on the
// whole capture.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "diagnostics/BusLines.h"
#include "diagnostics/BusRules.h"

namespace diag {
namespace {

constexpr std::size_t kMosi = 0, kMiso = 1, kClock = 2, kEnable = 3;
constexpr U64 kHalf = 5; // samples between two clock edges

// SPI windows in mode 1 (clock idle low, data set on the rising edge),
// chip select low while a window lasts; every third window has one clock
// pulse more than its byte, as a firmware's dummy clock makes it.
struct Drawn {
    std::vector<std::vector<U64>> lines = std::vector<std::vector<U64>>(4);
    U64 end = 1;
};

Drawn Windows(U64 windows, U64 edgesEach) {
    Drawn d;
    U64 t = 20;
    for (U64 w = 0; w < windows; ++w) {
        d.lines[kEnable].push_back(t);
        const U64 edges = edgesEach + (w % 3 == 0 ? 2 : 0);
        for (U64 e = 0; e < edges; ++e) {
            const U64 at = t + 10 + kHalf * e;
            d.lines[kClock].push_back(at);
            // MOSI moves just after some rising edges; MISO after others.
            if (e % 2 == 0 && (w + e) % 3 == 0) d.lines[kMosi].push_back(at + 1);
            if (e % 4 == 0 && w % 2 == 0) d.lines[kMiso].push_back(at + 2);
        }
        // A change of MOSI is undone before the next window opens.
        if (d.lines[kMosi].size() % 2 == 1) d.lines[kMosi].push_back(t + 12 + kHalf * edges);
        if (d.lines[kMiso].size() % 2 == 1) d.lines[kMiso].push_back(t + 13 + kHalf * edges);
        t += 20 + kHalf * edges;
        d.lines[kEnable].push_back(t);
        t += 40;
    }
    d.end = t + 10;
    return d;
}

sdkhost::Capture Whole(const Drawn& d) {
    sdkhost::Capture c;
    c.sampleCount = d.end;
    c.sampleRate = 24000000;
    const char* names[] = {"MOSI", "MISO", "CLK", "CS"};
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        sdkhost::CaptureLine line;
        line.name = names[i];
        line.initial = i == kEnable ? BIT_HIGH : BIT_LOW;
        line.transitions = d.lines[i];
        c.lines.push_back(std::move(line));
    }
    return c;
}

BusShape ShapeOfMode(int mode) {
    BusShape s;
    s.mosi = static_cast<int>(kMosi);
    s.miso = static_cast<int>(kMiso);
    s.clock = static_cast<int>(kClock);
    s.enable = static_cast<int>(kEnable);
    s.clockIdleHigh = mode >= 2;
    s.sampleOnTrailing = mode % 2 == 1;
    return s;
}

// The lines handed over as a reader publishes them: in stretches of
// samples, each line's changes in the stretch in turn.
void TakeInPieces(BusLines& lines, const Drawn& d, U64 seed) {
    std::mt19937_64 random(seed);
    std::vector<std::size_t> next(d.lines.size(), 0);
    for (U64 from = 0; from < d.end;) {
        const U64 to = std::min(d.end, from + 1 + random() % 200000);
        for (std::size_t line = 0; line < d.lines.size(); ++line) {
            sdkhost::TransitionList piece;
            for (; next[line] < d.lines[line].size() && d.lines[line][next[line]] < to; ++next[line])
                piece.push_back(d.lines[line][next[line]]);
            if (!piece.empty()) lines.Take(line, piece, 0);
        }
        from = to;
    }
}

struct Case {
    const char* name;
    U64 windows;
    U64 edgesEach;
    bool startIsShort; // the start ends before the capture does
};

TEST(BusLines, TheStartRecordedInPiecesIsTheStartOfTheWholeCapture) {
    const Case cases[] = {
        {"a few windows: every line whole", 50, 16, false},
        {"more windows than the checks read", 3 * kMostWindows / 2, 16, true},
        {"one window of a long clock: the start bounded", 1, 2 * kMostKept + 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = Windows(c.windows, c.edgesEach);
        const sdkhost::Capture whole = Whole(d);
        BusLines fromWhole(ShapeOfMode(1));
        fromWhole.TakeWhole(whole);
        const BusStart expected = fromWhole.Start(whole);
        for (const U64 seed : {1u, 2u, 3u}) {
            BusLines pieces(ShapeOfMode(1));
            TakeInPieces(pieces, d, seed);
            const BusStart got = pieces.Start(whole);
            ASSERT_EQ(got.size(), whole.lines.size());
            for (std::size_t i = 0; i < whole.lines.size(); ++i) {
                EXPECT_EQ(got[i].name, whole.lines[i].name);
                EXPECT_EQ(got[i].initial, whole.lines[i].initial);
                EXPECT_EQ(got[i].changes, expected[i].changes) << "line " << i << ", pieces of seed " << seed;
            }
        }
        // MISO counts only by its number of changes.
        EXPECT_TRUE(expected[kMiso].changes.empty());
        bool shorter = false;
        for (const std::size_t i : {kMosi, kClock, kEnable}) {
            const std::vector<U64>& kept = expected[i].changes;
            const std::vector<U64>& all = d.lines[i];
            ASSERT_LE(kept.size(), all.size());
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin())) << "line " << i << " is no start";
            EXPECT_LE(kept.size(), kMostKept + 1) << "line " << i;
            shorter = shorter || kept.size() < all.size();
        }
        EXPECT_EQ(shorter, c.startIsShort);
        if (c.startIsShort) {
            // The clock keeps the first edge past where the others end.
            const std::vector<U64>& clock = expected[kClock].changes;
            const std::vector<U64>& enable = expected[kEnable].changes;
            ASSERT_FALSE(clock.empty());
            EXPECT_GT(clock.back(), enable.back());
        }
    }
}

std::vector<std::string> Texts(const std::vector<Finding>& findings) {
    std::vector<std::string> texts;
    for (const Finding& f : findings)
        texts.push_back(f.rule + " at " + std::to_string(f.sample) + ": " + f.message);
    return texts;
}

// Where each line has shown what the checks read before the start ends,
// the checks of the start are those of the whole capture: the mode
// measured, the dummy clocks counted, the lines' counts of changes.
TEST(BusLines, TheChecksOfTheStartAreThoseOfTheWholeCapture) {
    const Drawn d = Windows(3 * kMostWindows / 2, 16);
    const sdkhost::Capture whole = Whole(d);
    for (const int mode : {0, 1}) {
        SCOPED_TRACE("decoded as mode " + std::to_string(mode));
        // The whole capture as the checks read it, uncut.
        BusStart uncut;
        for (const sdkhost::CaptureLine& line : whole.lines)
            uncut.push_back({line.name, line.initial, line.transitions.ToVector()});
        BusInput all;
        all.lines = &uncut;
        all.shape = ShapeOfMode(mode);
        all.sampleRate = whole.sampleRate;
        BusLines lines(all.shape);
        TakeInPieces(lines, d, 7);
        const BusStart start = lines.Start(whole);
        ASSERT_LT(start[kClock].changes.size(), d.lines[kClock].size());
        BusInput first = all;
        first.lines = &start;
        for (const sdkhost::CaptureLine& line : whole.lines)
            first.changes.push_back(line.transitions.size());
        const std::vector<std::string> expected = Texts(CheckBus(all));
        EXPECT_FALSE(expected.empty()) << "the drawing shows nothing to check";
        EXPECT_EQ(Texts(CheckBus(first)), expected);
    }
}

} // namespace
} // namespace diag
