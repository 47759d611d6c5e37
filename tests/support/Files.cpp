/*
 * Reads and writes whole files as raw bytes, and catches what a function prints by pointing the
 * standard output descriptor at a temporary file during the call.
 */
#include "support/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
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
    // Closing pushes out the last buffered bytes, so the check below also sees a failure at that
    // point.
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::string StandardOutputOf(const std::function<void()>& run) {
    const std::string path = ::testing::TempDir() + "vornak_stdout_" + std::to_string(getpid()) + ".txt";
    // Text already buffered belongs to the real output; left here, it would land in the caught
    // file.
    std::cout.flush();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    const auto restore = [saved] {
        // Flushed before the descriptor is switched back, so the buffered tail still reaches the
        // file.
        std::cout.flush();
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    };
    try {
        run();
    } catch (...) {
        restore();
        std::remove(path.c_str());
        throw;
    }
    restore();
    std::string text = ReadFile(path);
    std::remove(path.c_str());
    return text;
}

} // namespace testsupport
