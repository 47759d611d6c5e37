/*
 * Stores what a plug-in declares about its settings: the interfaces to show, the channels in use,
 * the export options and an error text. The plug-in fills a SettingsState through the Add and Set
 * calls, and the host reads it back through the getters and Access.
 */
#include "AnalyzerSettings.h"
#include "host/Access.h"

#include <algorithm>

namespace sdkhost {
struct SettingsState {
    // Borrowed pointers: nothing here deletes them, so the objects must live as long as the list
    // is used.
    std::vector<AnalyzerSettingInterface*> interfaces;
    std::vector<ChannelAnnouncement> channels;
    std::vector<ExportOption> exportOptions;
    std::string errorText;
    std::string returnString;

    // Finds the option or creates an empty one, so a menu text and its extensions may arrive in
    // either order. The reference holds only until the next option is added.
    ExportOption& OptionFor(U32 user_id) {
        for (ExportOption& option : exportOptions)
            if (option.userId == user_id) return option;
        exportOptions.push_back(ExportOption{user_id, std::string(), {}});
        return exportOptions.back();
    }
};
} // namespace sdkhost

namespace {
std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }
} // namespace

AnalyzerSettings::AnalyzerSettings() : mState(std::make_unique<sdkhost::SettingsState>()) {}

AnalyzerSettings::~AnalyzerSettings() = default;

void AnalyzerSettings::AddInterface(AnalyzerSettingInterface* analyzer_setting_interface) {
    auto& interfaces = mState->interfaces;
    if (analyzer_setting_interface == nullptr) return;
    // Adding the same interface again is ignored and it keeps its first place.
    if (std::find(interfaces.begin(), interfaces.end(), analyzer_setting_interface) != interfaces.end())
        return;
    interfaces.push_back(analyzer_setting_interface);
}

// A second call with the same id replaces the text and keeps the extensions.
void AnalyzerSettings::AddExportOption(U32 user_id, const char* menu_text) {
    mState->OptionFor(user_id).menuText = Text(menu_text);
}

void AnalyzerSettings::AddExportExtension(U32 user_id, const char* extension_description,
                                          const char* extension) {
    mState->OptionFor(user_id).extensions.emplace_back(Text(extension_description), Text(extension));
}

void AnalyzerSettings::ClearChannels() { mState->channels.clear(); }

// Repeated channels are not merged, so call ClearChannels before announcing a new set.
void AnalyzerSettings::AddChannel(const Channel& channel, const char* channel_label, bool is_used) {
    mState->channels.push_back(sdkhost::ChannelAnnouncement{channel, Text(channel_label), is_used});
}

void AnalyzerSettings::SetErrorText(const char* error_text) { mState->errorText = Text(error_text); }

// The pointer is valid until the next call. Text copies its input first, so passing back an
// earlier result works.
const char* AnalyzerSettings::SetReturnString(const char* settings) {
    mState->returnString = Text(settings);
    return mState->returnString.c_str();
}

const std::vector<AnalyzerSettingInterface*>& AnalyzerSettings::GetInterfaces() const {
    return mState->interfaces;
}

const std::vector<sdkhost::ChannelAnnouncement>& sdkhost::Access::Channels(const AnalyzerSettings& settings) {
    return settings.mState->channels;
}

const std::vector<sdkhost::ExportOption>& sdkhost::Access::ExportOptions(const AnalyzerSettings& settings) {
    return settings.mState->exportOptions;
}

const char* AnalyzerSettings::GetErrorText() const { return mState->errorText.c_str(); }
