#include "host/io/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

// The address space the process may map (ulimit -v); 0 for no limit.
U64 AddressSpaceLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<U64>(limit.rlim_cur);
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

U64 DefaultMemoryBudget() {
    // Under a limit on the address space (ulimit -v), a quarter of it: the
    // threads' stacks and the allocator's arenas map far more address space
    // than they use, and a read must be refused before they run out.
    const U64 half = MachineMemory() / 2, space = AddressSpaceLimit() / 4;
    return space != 0 && space < half ? space : half;
}

} // namespace vornak
