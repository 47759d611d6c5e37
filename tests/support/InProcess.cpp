/*
 * Builds a CLI11 app around a single subcommand and parses an assembled command line with it, so
 * the command runs inside the test process. A failure thrown on the way comes back as a status and
 * a message.
 */
#include "InProcess.h"

#include <algorithm>

#include "host/cli/ExitStatus.h"

namespace testsupport {

InProcessOutcome RunInProcess(AddCommand add, const std::string& name, std::vector<std::string> args,
                              const std::string& plugin) {
    CLI::App app;
    app.require_subcommand(1);
    add(app, vornak::NeverStop());
    args.insert(args.begin(), {"vornak", name});
    args.insert(args.end(), {"--plugin", plugin});
    std::vector<const char*> argv;
    // The pointers borrow the strings' storage, so args gets its last insertions before this loop
    // and stays unchanged until the parse is over.
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const vornak::CommandError& e) {
        return {vornak::ExitStatusOf(e), e.what()};
    } catch (const CLI::ParseError& e) {
        return {vornak::kExitBadInput, e.what()};
    }
    return {};
}

std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
