// A sigrok session cut short (a copy that stopped, a disk that filled up):
// its zip entries up to the cut are whole, but the directory at the end of
// the archive, which a zip reader starts from, is gone, and the file reads
// as no archive at all. The whole entries are given a directory again.
#pragma once

#include <memory>
#include <string>

#include <SdkTypes.h>

namespace vornak {

struct SalvagedArchive {
    SalvagedArchive() = default;
    ~SalvagedArchive();
    SalvagedArchive(const SalvagedArchive&) = delete;
    SalvagedArchive& operator=(const SalvagedArchive&) = delete;

    int fd = -1;       // a nameless temporary file: the whole entries, then their directory
    U64 cutAt = 0;     // where the file ends
    std::string cutIn; // the entry the file ends in; empty: after every entry, in the directory
    std::size_t entries = 0;
};

// From `fd`, open on a file of `size` bytes that `name` names in messages:
// null when its bytes do not start as a zip archive's entries; otherwise
// every entry that is whole, in a temporary file of TMPDIR. Refuses the
// input where no temporary file can be made or written.
std::unique_ptr<SalvagedArchive> SalvageCutArchive(int fd, U64 size, const std::string& name);

} // namespace vornak
