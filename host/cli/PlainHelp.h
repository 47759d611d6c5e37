// Help and usage errors in plain words: value names that say what to give
// (HZ, CHANNEL, FILE), no validator jargon, and usage errors on one line.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace vornak {

// Renames every option's value as the table says and drops the validators'
// descriptions from the help, in every command.
void UsePlainHelp(CLI::App& app);

// One line for a usage error: "unknown option --bogus (see 'vornak decode --help')".
std::string UsageErrorLine(const CLI::App& top, const CLI::Error& error);

// The commands, "plugin, info, decode, ...".
std::string CommandList(const CLI::App& app);

} // namespace vornak
