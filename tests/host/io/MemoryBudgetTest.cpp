// The default memory budget: half of what the machine has, or of its control
// group's limit where that is lower, so that a run in a container is held to
// the container's memory rather than the host's.
#include "host/io/MemoryBudget.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(MemoryBudget, IsHalfOfWhatTheMachineOrItsControlGroupHas) {
    const U64 machine = vornak::MachineMemory();
    ASSERT_GT(machine, 0u);
    EXPECT_EQ(vornak::DefaultMemoryBudget(), machine / 2);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) GTEST_SKIP() << "the machine does not tell its memory";
    const U64 physical = static_cast<U64>(pages) * static_cast<U64>(pageSize);
    std::ifstream in("/sys/fs/cgroup/memory.max");
    std::string limit;
    if (in >> limit && limit != "max" && std::stoull(limit) < physical)
        EXPECT_EQ(machine, std::stoull(limit)) << "the control group's limit";
    else
        EXPECT_EQ(machine, physical);
}

} // namespace
