// What the diagnostics say about a capture: each finding names the rule it
// comes from, how bad the mistake is, how sure the traffic makes it, what
// shows it (transactions and RF frames, with their samples) and what to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <SdkTypes.h>

namespace diag {

// Blocker: the reader cannot work while it lasts; major: fails in some
// conditions or corrupts data; minor: costs range or robustness.
enum class Severity { Blocker, Major, Minor };
// Certain: the traffic proves it; likely: a mistake in nearly every real
// driver; hint: worth a look, legitimate drivers do it too.
enum class Certainty { Certain, Likely, Hint };

// "blocker", "major", "minor"; "certain", "likely", "hint".
const char* SeverityName(Severity severity);
const char* CertaintyName(Certainty certainty);
// From those names; none for anything else.
std::optional<Severity> SeverityNamed(const std::string& name);

// One piece of evidence: a transaction or an RF frame by its index in the
// run (as --transactions and --rf number them, from 0), where it starts,
// and for a frame a short text of it ("→ 26 (7 bits) REQA").
struct Evidence {
    U64 index = 0;
    U64 sample = 0;
    std::string text;
};

struct Finding {
    std::string rule; // "rf-field-off"
    Severity severity = Severity::Minor;
    Certainty certainty = Certainty::Hint;
    std::string message; // in the user's words, with how often it showed
    std::string advice;
    std::string source;
    U64 sample = 0; // where it shows first
    std::vector<Evidence> transactions;
    std::vector<Evidence> frames;
    U64 count = 1;     // how many times the traffic showed it
    bool bus = false;  // about the bus and the capture rather than the traffic
    std::string brief; // a few words for a verdict: "the RF field was off"
};

// A time from the trigger in few digits: "1.23 ms", "-40 µs", "2.5 s".
std::string TimeText(double seconds);

// Most severe first; at one severity the surer, then the bus before the
// traffic (its cause comes first), then the earlier.
void SortFindings(std::vector<Finding>& findings);

// Whether any finding is at `severity` or worse, hints left out: a hint is
// never a reason to fail.
bool AnyAtOrAbove(const std::vector<Finding>& findings, Severity severity);

} // namespace diag
