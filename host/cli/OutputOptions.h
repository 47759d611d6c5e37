// The options of the outputs: one per row of the decode plan that has one
// (--export FILE, --frames FILE, ...), and how they are written (--base,
// --trigger, --exact-times). Each is defined here once.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <SdkTypes.h>

#include "host/session/DecodePlan.h"

namespace vornak {

// FILE options for every row of the plan that names one, in the table's
// order; a path given lands in `paths`.
void AddPlanOptions(CLI::App& command, std::map<Output, std::string>& paths);

// --base, --trigger and --exact-times.
void AddOutputOptions(CLI::App& command, OutputOptions& options);

// --base BASE, with what it changes in this command.
void AddBaseOption(CLI::App& command, DisplayBase& base, const std::string& help);

// --trigger SAMPLE, for the commands that show times; a sample number from 0
// to the capture's length, checked once the capture is handed over
// (ApplyTrigger).
void AddTriggerOption(CLI::App& command, std::optional<U64>& trigger);

} // namespace vornak
