// Export-file failures, collected on the thread that writes the files so
// that the host can report them once the plug-in's export call returns.
#pragma once

#include <string>
#include <vector>

namespace sdkhost {

struct FileError {
    std::string path;
    std::string reason;
};

// Drops what an earlier export on this thread left behind.
void ClearFileErrors();
// Hands over the failures recorded on this thread since the last call, and
// closes any file the plug-in started but never ended (reported as well).
std::vector<FileError> TakeFileErrors();

} // namespace sdkhost
