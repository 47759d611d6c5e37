// Whole files read and written in one call, for tests that check what a
// command or a writer left on disk.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// The file's bytes, or "<missing>" when it cannot be opened, so that a
// missing output never passes for an empty one.
std::string ReadFile(const std::string& path);

// Replaces the file with the bytes; a test failure when that fails.
void WriteFile(const std::string& path, const std::string& bytes);

// What `run` writes to the process's standard output (its descriptor, as
// the outputs write it, not only std::cout), caught in a file; standard
// output is given back however `run` ends.
std::string StandardOutputOf(const std::function<void()>& run);

} // namespace testsupport
