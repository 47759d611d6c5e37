/*
 * Runs shell commands through popen and gathers their output and exit status.
 */
#include "support/Command.h"

#include <sys/wait.h>

#include <cstdio>

namespace testsupport {

const std::string& VornakPath() {
    static const std::string path = std::string(VORNAK_BIN_DIR) + "/vornak";
    return path;
}

CommandResult RunShell(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    // The status keeps its initial -1.
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append(buffer, n);
    // Closed only after the output has been read to its end, so the child is not cut off while
    // still writing.
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

CommandResult RunVornak(const std::string& args) { return RunShell(VornakPath() + " " + args + " 2>&1"); }

} // namespace testsupport
