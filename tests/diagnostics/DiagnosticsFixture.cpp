/*
 * Decodes captures through the built plug-in, diagnoses the result and boils a diagnosis down to
 * what assertions compare. A drawn session becomes an in-memory capture first, then takes the same
 * path as any other capture; files differ only in how they are opened. Each diagnosis gets a
 * decode session of its own, so no decoding state passes from one call to the next.
 */
#include "DiagnosticsFixture.h"

#include <filesystem>

#include "host/session/DecodeSession.h"
#include "host/session/Findings.h"
#include "sessions/Draw.h"

namespace diagtest {

namespace {

const std::string kPlugin = std::string(VORNAK_BIN_DIR) + "/libvornak.so";

// Expects a session whose capture is already open. Settings go in before the run because the
// decoding depends on them.
diag::Diagnosis Run(vornak::DecodeSession& session, const vornak::SettingsOptions& settings,
                    const vornak::ModelSeed& seed) {
    vornak::ApplySettings(session, settings);
    session.Run(false);
    // The seed enters only after decoding, so it cannot change the decoded frames.
    vornak::ConversationInputs inputs;
    inputs.seed = seed;
    return vornak::DiagnoseRun(session.Host(), inputs);
}

} // namespace

std::string SharedFolder() {
    for (const std::string& folder :
         {std::string(VORNAK_SOURCE_DIR) + "/../shared", std::string("/work/shared")})
        if (std::filesystem::is_directory(folder)) return folder;
    return "";
}

diag::Diagnosis DiagnoseCapture(std::shared_ptr<sdkhost::Capture> capture,
                                const vornak::SettingsOptions& settings, const vornak::ModelSeed& seed) {
    vornak::DecodeSession session(kPlugin);
    session.Open(std::move(capture));
    return Run(session, settings, seed);
}

diag::Diagnosis DiagnoseFile(const std::string& path, const vornak::SettingsOptions& settings) {
    vornak::DecodeSession session(kPlugin);
    session.Open(path, vornak::ReadOptions{});
    return Run(session, settings, {});
}

std::shared_ptr<sdkhost::Capture> Drawn(const sessions::Script& script) {
    return std::make_shared<sdkhost::Capture>(sessions::Draw(script));
}

// Only the drawing with the mistake takes the named option; the correct one is decoded with
// default settings.
diag::Diagnosis DiagnoseSession(const sessions::Session& session, bool mistake) {
    vornak::SettingsOptions settings;
    // The one decode option sessions name: a capture without chip select.
    if (mistake && std::string(session.decode) == "--enable none") settings.channels.enable = "none";
    return DiagnoseCapture(Drawn(sessions::Build(session, mistake)), settings);
}

// Keeps the order of the findings and repeats a rule found twice.
std::vector<std::string> Rules(const diag::Diagnosis& d) {
    std::vector<std::string> rules;
    for (const diag::Finding& f : d.findings)
        rules.push_back(f.rule);
    return rules;
}

// Filters by certainty, not severity: a severe finding that is only a hint is dropped.
std::vector<std::string> AboveHint(const diag::Diagnosis& d) {
    std::vector<std::string> rules;
    for (const diag::Finding& f : d.findings)
        if (f.certainty != diag::Certainty::Hint) rules.push_back(f.rule);
    return rules;
}

bool Has(const diag::Diagnosis& d, const std::string& rule) {
    for (const diag::Finding& f : d.findings)
        if (f.rule == rule) return true;
    return false;
}

std::string Listing(const diag::Diagnosis& d) {
    std::string text;
    for (const diag::Finding& f : d.findings)
        text += f.rule + " (" + diag::SeverityName(f.severity) + ", " + diag::CertaintyName(f.certainty) +
                "): " + f.message + "\n";
    return text.empty() ? "no findings\n" : text;
}

} // namespace diagtest
