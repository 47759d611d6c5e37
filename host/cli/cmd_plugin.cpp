// vornak plugin: load the plug-in and show what it reports.
#include <iostream>

#include "host/cli/Commands.h"
#include "host/session/PluginLoader.h"

namespace vornak {

// Chooses the plug-in library for the commands that take --plugin, and adds a command that loads
// it and prints what it reports.
void PluginOption::Add(CLI::App& command) {
    command.add_option(
        "--plugin", path,
        "The plug-in library (default: libvornak.so beside vornak, else the one installed with it)");
}

// An empty path means the option was not given.
std::string PluginOption::Resolve() const { return path.empty() ? DefaultPluginPath() : path; }

void AddPluginCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("plugin", "Load the plug-in and print its name and minimum sample rate");
    auto option = std::make_shared<PluginOption>();
    option->Add(*cmd);
    cmd->callback([option]() {
        // The analyzer comes from this plug-in and is declared after it, so it is destroyed first;
        // keep that order.
        Plugin plugin(option->Resolve());
        auto analyzer = plugin.Create();
        std::cout << "plug-in:             " << plugin.Path() << "\n"
                  << "name:                " << plugin.Name() << "\n"
                  << "analyzer name:       " << analyzer->GetAnalyzerName() << "\n"
                  << "minimum sample rate: " << analyzer->GetMinimumSampleRateHz() << " Hz\n";
    });
}

} // namespace vornak
