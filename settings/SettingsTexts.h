// What the settings dialog shows and what the settings say back to the host:
// titles, entries, channel labels, the export option and the messages. The
// logic that uses them lives in VornakSettings*.cpp.
#pragma once

#include <SdkTypes.h>

namespace settings_text {

struct ChannelInterfaceText {
    const char* title;
    const char* tooltip;
    bool noneAllowed; // the clock must always be on a channel
};

// In dialog order: MOSI, MISO, clock, enable.
inline constexpr ChannelInterfaceText ChannelInterfaceTexts[] = {
    {"MOSI", "Master Out, Slave In", true},
    {"MISO", "Master In, Slave Out", true},
    {"Clock", "Clock (CLK)", false},
    {"Enable", "Enable (SS, Slave Select)", true},
};

// The names the channels are announced under, in the same order.
inline constexpr const char* ChannelLabels[] = {"MOSI", "MISO", "CLOCK", "ENABLE"};

struct NumberEntry {
    S32 value;
    const char* label;
    const char* tooltip;
};

inline constexpr NumberEntry BitOrderEntries[] = {
    {0, "Most Significant Bit First (Standard)", ""},
    {1, "Least Significant Bit First", ""},
};
inline constexpr NumberEntry ClockIdleStateEntries[] = {
    {0, "Clock is Low when inactive (CPOL = 0)", "CPOL = 0 (Clock Polarity)"},
    {1, "Clock is High when inactive (CPOL = 1)", "CPOL = 1 (Clock Polarity)"},
};
inline constexpr NumberEntry SampleEdgeEntries[] = {
    {0, "Data is Valid on Clock Leading Edge (CPHA = 0)", "CPHA = 0 (Clock Phase)"},
    {1, "Data is Valid on Clock Trailing Edge (CPHA = 1)", "CPHA = 1 (Clock Phase)"},
};
inline constexpr NumberEntry EnableActiveLevelEntries[] = {
    {0, "Enable line is Active Low (Standard)", ""},
    {1, "Enable line is Active High", ""},
};

// The word widths are generated: every width gets the suffix, the usual one
// its own label instead.
inline constexpr U32 kStandardBitsPerWord = 8;
inline constexpr const char* kBitsPerTransferSuffix = " Bits per Transfer";
inline constexpr const char* kStandardBitsPerTransferLabel = "8 Bits per Transfer (Standard)";

inline constexpr U32 kExportUserId = 0;
inline constexpr const char* kExportMenuText = "Export as text/csv file";
struct ExportExtension {
    const char* description;
    const char* extension;
};
inline constexpr ExportExtension ExportExtensions[] = {{"text", "txt"}, {"csv", "csv"}};

inline constexpr const char* kSettingsTag = "VornakAnalyzer";

inline constexpr const char* kOverlapError = "Please select different channels for each input.";
inline constexpr const char* kNoDataLineError = "Please select at least one input for either MISO or MOSI.";
inline constexpr const char* kForeignSettingsMessage =
    "VornakAnalyzer: Provided with a settings string that doesn't belong to us;";
inline constexpr const char* kInvalidSettingsMessage =
    "VornakAnalyzer: Provided with a settings string that holds invalid values;";

} // namespace settings_text
