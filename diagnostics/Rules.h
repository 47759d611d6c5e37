// The rules on the traffic: each a row of the table (its id, severity,
// certainty, advice and source) and a function that looks at one step of
// the run at a time with what the trace knows, and tells what it saw. A new
// rule is one row and its function.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/Finding.h"
#include "trf7970a/ChipModel.h"
#include "trf7970a/Transactions.h"

namespace diag {

class Trace;

enum class StepKind {
    Transaction, // before the chip model and the trace follow it
    Frame,       // an RF frame the model completed, before the trace takes it in
    End          // the capture has ended (after the frames the end closed)
};

struct Step {
    StepKind kind = StepKind::End;
    const trf::Transaction* transaction = nullptr;
    const trf::RfFrame* frame = nullptr;
    U64 frameIndex = 0;
    bool closedByEnd = false; // a frame the end of the capture closed, not the traffic
};

// What a rule saw once. Occurrences of a rule with one key make one finding.
struct Occurrence {
    std::string key;
    std::string message;
    std::string brief; // for the verdict: "the RF field was off from 1.23 ms"
    U64 sample = 0;
    std::vector<Evidence> transactions;
    std::vector<Evidence> frames;
    std::optional<Certainty> certainty; // where this one is less (or more) sure than the rule
    bool evidenceOnly = false;          // more evidence of one already told, not a new one
};

class Sink {
  public:
    virtual ~Sink() = default;
    virtual void Add(Occurrence occurrence) = 0;
};

using RuleCheck = void (*)(const Step& step, const Trace& trace, Sink& out);

struct Rule {
    const char* id;
    Severity severity;
    Certainty certainty;
    const char* advice;
    const char* source;
    RuleCheck check;
};

// Every rule on the traffic, in the order of the table.
const std::vector<Rule>& TrafficRules();
// A rule of the traffic or of the bus, by id; null for none.
const Rule* FindRule(const std::string& id);

// Evidence of a transaction, and of an RF frame with its short text.
Evidence Of(const trf::Transaction& transaction);
Evidence Of(const trf::RfFrame& frame, U64 index);
// "→ 26 (7 bits) REQA", "← (none) no response".
std::string FrameText(const trf::RfFrame& frame);

} // namespace diag
