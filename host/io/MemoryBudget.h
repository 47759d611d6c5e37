// How much memory a capture's transitions may take when nobody says: a
// share of what the machine (or the control group vornak runs in) has.
#pragma once

#include <SdkTypes.h>

namespace vornak {

// The physical memory, or the control group's limit where that is lower.
U64 MachineMemory();

// Half of MachineMemory(): the rest is left for the frames, the outputs
// and everything else on the machine; under a limit on the address space
// the process may map (ulimit -v), a quarter of that where it is less.
U64 DefaultMemoryBudget();

} // namespace vornak
