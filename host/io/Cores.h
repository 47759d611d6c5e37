// How many cores this process may run on: the ones its affinity mask
// allows (taskset and containers narrow it), not the machine's count, so
// that a run pinned to two cores does not start threads for fifteen.
#pragma once

namespace vornak {

unsigned UsableCores();

} // namespace vornak
