// What `vornak rf` shows of the diagnostics beside its trace table: the
// chip's settings under each transmit that changed them, a mark on frames
// whose protocol rests on --iso-control, and the closing verdict.
#pragma once

#include <string>

#include "diagnostics/Diagnosis.h"
#include "diagnostics/TransmitState.h"
#include "trf7970a/ChipModel.h"

namespace vornak {

// A frame's rows as the trace made them, with "(protocol assumed)" at the
// end of its first line where the model guessed, and the "at transmit:"
// line after it where `state` (the changed settings of its transmit) is given.
std::string WithState(std::string rows, const trf::RfFrame& frame, const diag::TransmitState* state);

// "verdict: 3 requests, 0 answers; the RF field was off from 25.25 µs\n".
std::string VerdictLine(const diag::Diagnosis& diagnosis);

} // namespace vornak
