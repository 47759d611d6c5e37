// Base class of an analyzer's settings object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AnalyzerSettingInterface.h"
#include "SdkTypes.h"

namespace sdkhost {
struct SettingsState;
class Access;
} // namespace sdkhost

class SDK_API AnalyzerSettings {
  public:
    AnalyzerSettings();
    virtual ~AnalyzerSettings();
    AnalyzerSettings(const AnalyzerSettings&) = delete;
    AnalyzerSettings& operator=(const AnalyzerSettings&) = delete;

    virtual bool SetSettingsFromInterfaces() = 0;
    virtual void LoadSettings(const char* settings) = 0;
    virtual const char* SaveSettings() = 0;

    // Plug-in side. Interfaces stay owned by the settings object.
    void AddInterface(AnalyzerSettingInterface* analyzer_setting_interface);
    void AddExportOption(U32 user_id, const char* menu_text);
    void AddExportExtension(U32 user_id, const char* extension_description, const char* extension);
    void ClearChannels();
    void AddChannel(const Channel& channel, const char* channel_label, bool is_used);
    void SetErrorText(const char* error_text);
    // Keeps a copy of `settings` and returns it; valid until the next call.
    const char* SetReturnString(const char* settings);

    // Host side.
    const std::vector<AnalyzerSettingInterface*>& GetInterfaces() const;
    const char* GetErrorText() const;

  private:
    // The announcements and export options reach the host through it.
    friend class sdkhost::Access;
    std::unique_ptr<sdkhost::SettingsState> mState;
};
