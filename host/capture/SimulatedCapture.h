// Turns the lines a plug-in simulated into a capture the writers (and the
// decoder) take: one capture line per channel index, cut to a sample count.
#pragma once

#include <string>
#include <vector>

#include <AnalyzerSettings.h>
#include <SimulationChannelDescriptor.h>
#include <host/Access.h>
#include <host/Capture.h>

namespace vornak {

// Channel indices a written capture can hold: a sigrok session with one byte
// per sample has eight lines.
constexpr U32 kMaxCaptureLines = 8;

// Where the simulated lines go in a capture. Each lands at its channel's
// index and takes the label the settings announced for that channel
// ("MOSI", "MISO", ...). Indices below the highest one that no line uses
// become constant-low lines named "D<i>", so that channel i of the file is
// always the channel index i. Throws CaptureError for a channel no file can
// hold (another device id, an index of kMaxCaptureLines or more, two lines
// on one channel).
struct SimulatedLayout {
    // The lines named and at their initial levels, without transitions.
    sdkhost::Capture header;
    // Per simulated line, in the plug-in's order: its index in the capture.
    std::vector<U32> lineOf;
};
SimulatedLayout LayOutSimulation(const SimulationChannelDescriptor* lines, U32 count,
                                 const std::vector<sdkhost::ChannelAnnouncement>& announced, U64 sample_count,
                                 U32 sample_rate);

// The layout with every transition the lines hold, cut at the end.
sdkhost::Capture SimulatedCapture(const SimulationChannelDescriptor* lines, U32 count,
                                  const std::vector<sdkhost::ChannelAnnouncement>& announced,
                                  U64 sample_count, U32 sample_rate);

} // namespace vornak
