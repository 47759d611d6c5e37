#include "host/cli/SessionSetup.h"

#include "host/session/DecodeOutputs.h"

namespace vornak {

void PrepareSession(DecodeSession& session, const SessionInputs& inputs) {
    session.Open(inputs.capture, inputs.read, inputs.stream);
    // A part of the capture and a trigger are checked against its length.
    if (inputs.range.Restricts() || inputs.trigger) session.WholeCapture();
    ApplyRange(session, inputs.range, inputs.trigger);
    ApplySettings(session, inputs.settings);
    ApplyTrigger(session.Host(), inputs.trigger);
}

std::vector<NamedInput> InputFiles(const std::string& capture, const SettingsOptions& settings) {
    return {{capture, "input capture"}, {settings.settingsFile, "settings file"}};
}

} // namespace vornak
