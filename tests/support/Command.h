// Running a shell command, the built vornak most often, and catching what it
// prints. Tests that need the child's streams apart, a terminal or a signal
// use the command-line fixture in tests/host/cli instead.
#pragma once

#include <string>

namespace testsupport {

struct CommandResult {
    // The exit status; -1 when the command could not start or a signal
    // ended it.
    int status = -1;
    std::string output; // standard output (with whatever the command redirects into it)
};

// The built vornak, beside the plug-in it loads.
const std::string& VornakPath();

// `command` through /bin/sh.
CommandResult RunShell(const std::string& command);

// `vornak ARGS` with standard error into the output.
CommandResult RunVornak(const std::string& args);

} // namespace testsupport
