// All the host knows of this plug-in beyond the SDK: the shape of its
// settings dialog, the labels it announces its lines with, its export
// option, and what the flags of its frames and the types of its markers
// mean. Nothing else in the host includes a plug-in header; a test holds
// these against the plug-in's own definitions and the built plug-in.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include <AnalyzerResults.h>
#include <AnalyzerSettings.h>
#include <SdkTypes.h>

namespace vornak::contract {

// The dialog: four channel interfaces titled by their line, in this order,
// then five untitled number lists in the order of ModeList.
constexpr std::array<const char*, 4> kChannelTitles = {"MOSI", "MISO", "Clock", "Enable"};
enum class ModeList { BitOrder, BitsPerWord, ClockIdle, SampleEdge, EnableLevel };
constexpr std::size_t kModeListCount = 5;

// The labels the settings announce the four lines with, in the same order.
constexpr std::array<const char*, 4> kLineLabels = {"MOSI", "MISO", "CLOCK", "ENABLE"};
constexpr const char* kMosiLabel = kLineLabels[0];
constexpr const char* kMisoLabel = kLineLabels[1];
constexpr const char* kClockLabel = kLineLabels[2];
constexpr const char* kEnableLabel = kLineLabels[3];

enum class SpiLine { Mosi, Miso, Clock, Enable };

// The channels the settings put the four lines on, read once from what
// they announce: the one place the host matches the lines' labels.
class AssignedLines {
  public:
    explicit AssignedLines(const AnalyzerSettings* settings);
    // The line's channel; none where it is unassigned.
    const std::optional<Channel>& Of(SpiLine line) const { return mChannels[static_cast<std::size_t>(line)]; }
    bool Has(SpiLine line) const { return Of(line).has_value(); }
    // The capture line the line is on (device 0); -1 where it is not.
    int Index(SpiLine line) const;
    // The label of the line on `channel` ("MOSI"), empty where none is.
    const char* LabelOn(const Channel& channel) const;

  private:
    std::array<std::optional<Channel>, 4> mChannels;
};

// The one export type: the transcript, or the CSV when a data line is left out.
constexpr U32 kExportUserId = 0;

// Frame flags: a packet's first and last word, and an idle-clock error frame
// (error, shown as one: 0x81).
constexpr U8 kFrameError = 0x01;
constexpr U8 kFramePacketFirst = 0x02;
constexpr U8 kFramePacketLast = 0x04;

// Markers on the clock line: where a window starts with the clock away from
// its idle level, and the edge each bit is sampled on.
constexpr AnalyzerResults::MarkerType kIdleClockMarker = AnalyzerResults::ErrorSquare;
constexpr AnalyzerResults::MarkerType kSampleMarkers[2] = {AnalyzerResults::UpArrow,
                                                           AnalyzerResults::DownArrow};

} // namespace vornak::contract
