// The report page's own sources, built into the command from host/session/view/.
#pragma once

#include <string_view>

namespace vornak::view {

std::string_view ReportStyles();
// The page's scripts in the order they must run.
std::string_view ReportLogicScript();
std::string_view ReportTranscriptScript();
std::string_view ReportWaveScript();
std::string_view ReportServedScript();
std::string_view ReportPageScript();

} // namespace vornak::view
