#include "host/io/MemoryBudget.h"

#include <fstream>
#include <string>
#include <unistd.h>

namespace vornak {

namespace {

// The limit of the control group (v2) the process runs in; 0 for none.
U64 GroupLimit() {
    std::ifstream in("/sys/fs/cgroup/memory.max");
    std::string text;
    if (!(in >> text) || text == "max") return 0;
    try {
        return std::stoull(text);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

U64 MachineMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    U64 memory = pages > 0 && pageSize > 0 ? static_cast<U64>(pages) * static_cast<U64>(pageSize) : 0;
    const U64 group = GroupLimit();
    if (group != 0 && (memory == 0 || group < memory)) memory = group;
    // Where nothing can be found out, 4 GiB is a machine of modest size.
    return memory != 0 ? memory : U64{4} << 30;
}

U64 DefaultMemoryBudget() { return MachineMemory() / 2; }

} // namespace vornak
