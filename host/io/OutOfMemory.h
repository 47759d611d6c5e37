// Memory that runs out is told like any other failure: one line naming what
// was being done and on which input, and an exit status of its own, rather
// than the allocator's bare "std::bad_alloc".
#pragma once

#include <new>
#include <string>

namespace vornak {

// Throws CommandError (Failure::OutOfMemory): "out of memory while DOING".
[[noreturn]] void OutOfMemory(const std::string& doing);

// Runs `call`; a std::bad_alloc thrown in it becomes OutOfMemory(doing). The
// innermost stage names the failure: one already told passes through.
template <class F> auto WhileDoing(const std::string& doing, F&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        OutOfMemory(doing);
    }
}

} // namespace vornak
