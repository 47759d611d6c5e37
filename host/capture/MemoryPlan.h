// A read stopped by the transition budget, told in the terms of the file:
// how much of it was read, how often each line changed by then, what that
// holds and what the whole capture would need at that pace.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <SdkTypes.h>
#include <host/Capture.h>
#include <host/TransitionBudget.h>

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

// Throws CaptureError: "FILE: over the memory budget of ...".
[[noreturn]] void OverMemoryBudget(const std::string& file, const sdkhost::TransitionBudgetExceeded& over,
                                   const ReadSoFar& read);

} // namespace vornak
