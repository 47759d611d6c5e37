// A read stopped by the transition budget, told in the terms of the file:
// how much of it was read, how often each line changed by then, what that
// holds and what the whole capture would need at that pace.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SdkTypes.h>
#include <host/Capture.h>
#include <host/TransitionBudget.h>

#include "host/capture/EdgeScanner.h"

namespace vornak {

struct ReadSoFar {
    // What `done` and `total` count: samples (a session, raw samples) or the
    // file's bytes (text, whose times become samples only at its end).
    enum class Unit { Samples, Bytes };
    Unit unit = Unit::Samples;
    U64 done = 0;
    U64 total = 0; // 0: not known (a stream)
    // Each line's name and its transitions so far.
    std::vector<std::pair<std::string, U64>> lines;

    // Adds the transitions of the capture's lines (under its feed's lock
    // while it is read), or of lists not handed over yet, one per line; the
    // last of them moves `done` on where samples are counted.
    void Add(const sdkhost::Capture& capture);
    void Add(const sdkhost::Capture& capture, const std::vector<sdkhost::TransitionList>& pending);
    // Adds `count` transitions to the line named `name`, the `index`th.
    void Add(std::size_t index, const std::string& name, U64 count);

  private:
    void Add(const sdkhost::Capture& capture, std::size_t index, const sdkhost::TransitionList& list);
};

// Every change of a capture's lines counted to its end, none of them kept:
// what reading it takes, measured rather than guessed from a part.
struct MeasuredNeed {
    U64 transitions = 0;
    U64 budget = 0; // bytes: a --max-memory in whole MiB that reads the capture
};

// Counts the changes a scanner finds and frees them wherever the reader
// would hand its lists over (the end of a piece), bounding the bytes each
// piece's lists take: four a change, and a last block not yet trimmed.
class ChangeCounter {
  public:
    ChangeCounter(unsigned unitSize, const std::array<U32, 64>& lineOfBit, std::size_t lines);
    EdgeScanner& Scanner() { return mScanner; }
    // Where the reader hands a piece's lists over: they are counted and freed.
    void Collect();
    // Held whole, the capture takes every piece; read as it is decoded,
    // what `threads` threads have in hand, and as much again before the
    // reader waits for the decoding to free what it has passed (never more
    // than held whole).
    MeasuredNeed Result(bool whole, unsigned threads) const;

  private:
    std::vector<sdkhost::TransitionList> mLists;
    EdgeScanner mScanner;
    U64 mTransitions = 0;
    U64 mBytes = 0;
    U64 mLargestPiece = 0;
};

// Runs `count` under the budget, or the machine's default budget where that
// is larger: it passes it only where one piece alone would (no measure then).
std::optional<MeasuredNeed> MeasureWithinTheBudget(const std::function<MeasuredNeed()>& count);

// Throws CaptureError: "FILE: over the memory budget of ...", with the
// budget that reads the whole capture where it was measured.
[[noreturn]] void OverMemoryBudget(const std::string& file, const sdkhost::TransitionBudgetExceeded& over,
                                   const ReadSoFar& read, const std::optional<MeasuredNeed>& measured = {});

} // namespace vornak
