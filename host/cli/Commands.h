// The subcommands of vornak; each file adds its own to the application.
#pragma once

#include <CLI/CLI.hpp>

namespace vornak {

void AddPluginCommand(CLI::App& app);
void AddInfoCommand(CLI::App& app);
void AddDecodeCommand(CLI::App& app);
void AddSettingsCommand(CLI::App& app);
void AddSimulateCommand(CLI::App& app);
void AddViewCommand(CLI::App& app);
void AddRfCommand(CLI::App& app);

// --plugin PATH, shared by every command that loads the plug-in.
struct PluginOption {
    std::string path;
    void Add(CLI::App& command);
    std::string Resolve() const;
};

} // namespace vornak
