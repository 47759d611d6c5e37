// One command of vornak run in the test's own process, as main would run it:
// its options parsed, its failure turned into the exit status it would give.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/io/StopToken.h"

namespace testsupport {

struct InProcessOutcome {
    int status = 0;
    std::string message;
};

using AddCommand = void (*)(CLI::App&, const vornak::StopToken&);

// `vornak NAME ARGS... --plugin PLUGIN`.
InProcessOutcome RunInProcess(AddCommand add, const std::string& name, std::vector<std::string> args,
                              const std::string& plugin);

// The names in a folder, sorted: a test sees that no staging file was left.
std::vector<std::string> FileNames(const std::filesystem::path& folder);

} // namespace testsupport
