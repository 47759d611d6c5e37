#include "diagnostics/BusLines.h"

#include <algorithm>
#include <stdexcept>

namespace diag {

namespace {
constexpr U64 kNone = ~U64{0};
} // namespace

BusLines::BusLines(const BusShape& shape) : mClock(shape.clock) {
    auto record = [this](int line, U64 need) {
        if (line < 0) return;
        const std::size_t at = static_cast<std::size_t>(line);
        for (Recorded& r : mLines)
            if (r.line == at) {
                r.need = std::max(r.need, need);
                return;
            }
        Recorded r;
        r.line = at;
        r.need = need;
        mLines.push_back(std::move(r));
    };
    record(shape.clock, kMostEdges);
    // Two changes a window, and the one that opens the window after the last.
    record(shape.enable, 2 * kMostWindows + 2);
    record(shape.mosi, kMostChanges);
}

U64 BusLines::End() const {
    U64 caps = 0, limit = kNone;
    bool all = true;
    for (const Recorded& r : mLines) {
        if (r.changes.size() >= r.need)
            caps = std::max(caps, r.changes[r.need - 1]);
        else
            all = false;
        if (r.changes.size() >= kMostKept) limit = std::min(limit, r.changes[kMostKept - 1]);
    }
    return std::min(all && !mLines.empty() ? caps : kNone, limit);
}

// The end moves only earlier, and only when a line reaches the changes the
// checks read or kMostKept: a line holding a change past it is done.
void BusLines::Add(std::size_t index, U64 sample) {
    Recorded& r = mLines[index];
    // Grown by doubling, but never past what a start can hold.
    if (r.changes.size() == r.changes.capacity())
        r.changes.reserve(
            std::min<std::size_t>(kMostKept + 1, std::max<std::size_t>(1024, 2 * r.changes.size())));
    r.changes.push_back(sample);
    const U64 n = r.changes.size();
    if (n == r.need || n == kMostKept) mEnd = End();
    for (Recorded& line : mLines)
        if (!line.done && !line.changes.empty() && line.changes.back() > mEnd) line.done = true;
}

void BusLines::Take(std::size_t line, const sdkhost::TransitionList& list, U64 from) {
    const std::lock_guard<std::mutex> lock(mMutex);
    for (std::size_t i = 0; i < mLines.size(); ++i) {
        if (mLines[i].line != line) continue;
        for (U64 at = from; at < list.size() && !mLines[i].done; ++at)
            Add(i, list[at]);
    }
}

void BusLines::TakeWhole(const sdkhost::Capture& capture) {
    for (const Recorded& r : mLines) {
        if (r.line >= capture.lines.size()) continue;
        const sdkhost::TransitionList& list = capture.lines[r.line].transitions;
        // A run that freed the lines behind its worker records them as they
        // are read instead.
        if (!list.empty() && !list.HoldsIndex(0))
            throw std::logic_error("the checks of the bus were given lines already freed");
        Take(r.line, list, 0);
    }
}

BusStart BusLines::Start(const sdkhost::Capture& capture) const {
    const std::lock_guard<std::mutex> lock(mMutex);
    BusStart start(capture.lines.size());
    for (std::size_t i = 0; i < capture.lines.size(); ++i) {
        start[i].name = capture.lines[i].name;
        start[i].initial = capture.lines[i].initial;
    }
    const U64 end = End();
    for (const Recorded& r : mLines) {
        if (r.line >= start.size()) continue;
        std::vector<U64>& kept = start[r.line].changes;
        auto past = std::upper_bound(r.changes.begin(), r.changes.end(), end);
        // The clock's next edge tells where the one before it ends.
        if (static_cast<int>(r.line) == mClock && past != r.changes.end()) ++past;
        kept.assign(r.changes.begin(), past);
    }
    return start;
}

} // namespace diag
