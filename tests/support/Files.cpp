/*
 * Reads and writes whole files in binary mode, so that bytes such as line ends pass through
 * unchanged.
 */
#include "support/Files.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace testsupport {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a late write error shows in the state checked next.
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

} // namespace testsupport
