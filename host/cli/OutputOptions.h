// The options of the outputs the plug-in makes: --export, --bubbles,
// --tabular, --base, --trigger, --exact-times. Each is defined here once.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <SdkTypes.h>

#include "host/session/DecodeOutputs.h"

namespace vornak {

void AddOutputOptions(CLI::App& command, OutputOptions& options);

// --base BASE, with what it changes in this command.
void AddBaseOption(CLI::App& command, DisplayBase& base, const std::string& help);

// --trigger SAMPLE, for the commands that show times; a sample number from 0
// to the capture's length, checked once the capture is handed over
// (ApplyTrigger).
void AddTriggerOption(CLI::App& command, std::optional<U64>& trigger);

} // namespace vornak
