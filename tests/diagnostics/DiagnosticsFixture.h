// A capture decoded and diagnosed as `vornak check` does it: through the
// plug-in with the command line's settings, then the rules on the traffic
// and the checks of the bus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <host/Capture.h>

#include "diagnostics/Diagnosis.h"
#include "host/cli/SettingsOptions.h"
#include "host/session/Conversation.h"
#include "sessions/Sessions.h"

namespace diagtest {

// The folder of files shared beside the project (captures, the TRF7970A
// catalogue): beside the source tree, else at /work/shared; empty where
// neither is there.
std::string SharedFolder();

diag::Diagnosis DiagnoseCapture(std::shared_ptr<sdkhost::Capture> capture,
                                const vornak::SettingsOptions& settings = {},
                                const vornak::ModelSeed& seed = {});
diag::Diagnosis DiagnoseFile(const std::string& path, const vornak::SettingsOptions& settings = {});

// A session drawn and diagnosed, with the decode options it names.
diag::Diagnosis DiagnoseSession(const sessions::Session& session, bool mistake);
std::shared_ptr<sdkhost::Capture> Drawn(const sessions::Script& script);

// The rules of the findings, most severe first; and those above a hint.
std::vector<std::string> Rules(const diag::Diagnosis& d);
std::vector<std::string> AboveHint(const diag::Diagnosis& d);
bool Has(const diag::Diagnosis& d, const std::string& rule);
// "rule (severity, certainty): message" per line, for failure messages.
std::string Listing(const diag::Diagnosis& d);

} // namespace diagtest
