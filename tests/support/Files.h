// Whole files read and written in one call, for tests that check what a
// command or a writer left on disk.
#pragma once

#include <string>

namespace testsupport {

// The file's bytes, or "<missing>" when it cannot be opened, so that a
// missing output never passes for an empty one.
std::string ReadFile(const std::string& path);

// Replaces the file with the bytes; a test failure when that fails.
void WriteFile(const std::string& path, const std::string& bytes);

} // namespace testsupport
