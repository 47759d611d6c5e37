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
// Closes and flushes any file the plug-in started but never ended, then
// hands over the failures recorded on this thread since the last call.
std::vector<FileError> TakeFileErrors();

} // namespace sdkhost
