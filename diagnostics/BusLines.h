// The start of the capture's lines that the checks of the bus read. They
// look at the first few thousand changes of the clock, the enable line and
// MOSI; a run that frees the lines behind its worker records that start
// as the capture is read, and a run that holds the capture whole takes it
// from there: the same lines either way, so both give the same findings.
//
// The start ends at the moment by which each of those lines has shown as
// many changes as the checks read, or by which one of them has changed
// kMostKept times (a quiet enable line beside a busy clock), whichever is
// first; the clock keeps its first change after that moment, which tells
// where the edge before it ends. Every line's count of changes is the
// whole capture's.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include <host/Capture.h>
#include <host/TransitionList.h>

#include "diagnostics/BusRules.h"

namespace diag {

// What the checks read: MOSI's changes for the mode, the enable line's for
// its windows (two a window, and the one that closes the last), the
// clock's edges for its period.
// A few thousand of each show any of the faults the checks look for.
constexpr U64 kMostChanges = 20000;
constexpr U64 kMostWindows = 20000;
constexpr U64 kMostEdges = 20001;
// No line's start holds more changes than this (8 MiB each).
constexpr U64 kMostKept = U64{1} << 20;

class BusLines {
  public:
    explicit BusLines(const BusShape& shape);

    // Line `line`'s list, whose entries from index `from` on are new: the
    // capture feed's tap. Any thread, one at a time with Start.
    void Take(std::size_t line, const sdkhost::TransitionList& list, U64 from);
    // The same for every line of a capture held whole.
    void TakeWhole(const sdkhost::Capture& capture);

    // The capture's lines, their names and first levels, cut to the start
    // the checks read; `capture` has been read to its end.
    BusStart Start(const sdkhost::Capture& capture) const;

  private:
    struct Recorded {
        std::size_t line = 0;
        U64 need = 0; // the changes the checks read
        // Plain samples, outside the transition budget: a few MiB at most,
        // which a run under any budget can hold.
        std::vector<U64> changes;
        bool done = false; // it holds a change past where the start ends
    };
    // Where the start ends: at the last change the checks read of a line
    // that has them all, once every line has, or at the kMostKept-th change
    // of one; none (all ones) while neither is known.
    U64 End() const;
    void Add(std::size_t line, U64 sample);

    mutable std::mutex mMutex;
    std::vector<Recorded> mLines;
    int mClock = -1;
    U64 mEnd = ~U64{0}; // End(), kept as it moves
};

} // namespace diag
