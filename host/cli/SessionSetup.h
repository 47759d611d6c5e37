// What every decoding command does before its worker runs: read the
// capture, keep the part --from and --to give, apply the settings and the
// trigger.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/capture/CaptureReader.h"
#include "host/cli/RangeOptions.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/OutputPath.h"
#include "host/session/DecodeSession.h"

namespace vornak {

struct SessionInputs {
    const std::string& capture;
    const ReadOptions& read;
    const RangeOptions& range;
    const SettingsOptions& settings;
    const std::optional<U64>& trigger;
    // Decode while the capture is read, where nothing needs it whole first.
    bool stream = false;
};

void PrepareSession(DecodeSession& session, const SessionInputs& inputs);

// The files a decoding command reads, for the clash check of its outputs:
// the capture (standard input for "-") and the settings file, if any.
std::vector<NamedInput> InputFiles(const std::string& capture, const SettingsOptions& settings);

} // namespace vornak
