// Zip archives (sigrok sessions, mostly) written through libzip, with each
// entry stored or deflated as the test needs.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ZipEntry {
    std::string name;
    std::string data;
    bool store = false; // else deflated
};

// Replaces the file with an archive of the entries, in order; throws
// std::runtime_error when libzip fails.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

} // namespace testsupport
