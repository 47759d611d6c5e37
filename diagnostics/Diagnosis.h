// The findings of a capture put together: those of the bus and those of the
// traffic, most severe first, the traffic's left out where the bus shows the
// decoding cannot be trusted, and the one-line verdicts over them.
#pragma once

#include <string>
#include <vector>

#include "diagnostics/Checker.h"
#include "diagnostics/Finding.h"

namespace diag {

struct Diagnosis {
    std::vector<Finding> findings; // most severe first
    U64 withheld = 0;              // findings about the traffic left out
    Exchanges exchanges;
};

Diagnosis Diagnose(std::vector<Finding> bus, std::vector<Finding> traffic, const Exchanges& exchanges);

// "verdict: 1 blocker, 2 hints: the RF field was off from 1.23 ms (5
// requests, 0 answers)".
std::string CheckVerdict(const Diagnosis& diagnosis);
// "5 requests, 0 answers; the RF field was off from 1.23 ms".
std::string ConversationVerdict(const Diagnosis& diagnosis);

} // namespace diag
