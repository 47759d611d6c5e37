// The subcommands of vornak; each file adds its own to the application. The
// long-running ones look at the stop token that main routes Ctrl-C to.
#pragma once

#include <CLI/CLI.hpp>

#include "host/io/StopToken.h"

namespace vornak {

void AddPluginCommand(CLI::App& app);
void AddInfoCommand(CLI::App& app);
void AddDecodeCommand(CLI::App& app, const StopToken& stop = NeverStop());
void AddSettingsCommand(CLI::App& app);
void AddSimulateCommand(CLI::App& app, const StopToken& stop = NeverStop());
void AddViewCommand(CLI::App& app, const StopToken& stop = NeverStop());
void AddRfCommand(CLI::App& app, const StopToken& stop = NeverStop());
void AddCheckCommand(CLI::App& app, const StopToken& stop = NeverStop());

// --plugin PATH, shared by every command that loads the plug-in.
struct PluginOption {
    std::string path;
    void Add(CLI::App& command);
    std::string Resolve() const;
};

} // namespace vornak
