/*
 * Places simulated lines by channel index, then copies their transitions in, dropping what falls
 * outside the sample count. The layout step comes first and fixes each line's name, level and
 * place; its mapping from simulated order to capture index then tells the cutting step which line
 * to fill. A channel that cannot be placed ends the work before any transition is copied.
 */
#include "host/capture/SimulatedCapture.h"
#include "host/capture/CaptureError.h"

#include <optional>

#include "host/io/Errors.h"

namespace vornak {

namespace {

std::string LabelOf(const Channel& channel, const std::vector<sdkhost::ChannelAnnouncement>& announced) {
    for (const auto& a : announced)
        if (a.channel == channel) return a.label;
    return "D" + std::to_string(channel.mChannelIndex);
}

// Transitions at or past the end fall outside the capture; one at sample 0
// only changes the level the line starts with. Two on the same sample are a
// pulse of no width, which no sampled line can show.
void CutLine(const SimulationChannelDescriptor& line, U64 sample_count, sdkhost::CaptureLine& cut) {
    sdkhost::TransitionList& kept = cut.transitions;
    for (U64 t : line.GetTransitions()) {
        // Stopping here relies on the transitions being in ascending order, as does comparing only
        // with the last one kept. Transitions 5, 5, 9 leave just 9, while a third one at 5 would
        // be kept again, so the level after that sample stays right.
        if (t >= sample_count) break;
        if (t == 0)
            cut.initial = Invert(cut.initial);
        else if (!kept.empty() && kept.back() == t)
            kept.pop_back();
        else
            kept.push_back(t);
    }
}

} // namespace

SimulatedLayout LayOutSimulation(const SimulationChannelDescriptor* lines, U32 count,
                                 const std::vector<sdkhost::ChannelAnnouncement>& announced, U64 sample_count,
                                 U32 sample_rate) {
    std::vector<std::optional<sdkhost::CaptureLine>> slots(kMaxCaptureLines);
    SimulatedLayout layout;
    U32 used = 0;
    for (U32 i = 0; i < count; ++i) {
        const SimulationChannelDescriptor& line = lines[i];
        const Channel channel = line.GetChannel();
        const std::string label = LabelOf(channel, announced);
        if (channel.mDeviceId != sdkhost::CaptureChannel(0).mDeviceId ||
            channel.mChannelIndex >= kMaxCaptureLines)
            CaptureFailure("the simulated " + label +
                           " line is on a channel no capture file here can hold; use " +
                           "channel indices 0 to " + std::to_string(kMaxCaptureLines - 1));
        auto& slot = slots[channel.mChannelIndex];
        if (slot)
            CaptureFailure("two simulated lines share channel " + std::to_string(channel.mChannelIndex));
        slot = sdkhost::CaptureLine{label, line.GetInitialBitState(), {}};
        layout.lineOf.push_back(channel.mChannelIndex);
        // One past the highest index seen: lines on channels 3 and 0 give lineOf {3, 0} and a
        // capture of four lines, with 1 and 2 filled in below. Capture index and channel index
        // therefore agree, which makes lineOf valid.
        if (channel.mChannelIndex + 1 > used) used = channel.mChannelIndex + 1;
    }

    sdkhost::Capture& capture = layout.header;
    capture.format = "simulation";
    capture.source = "simulation";
    capture.sampleRate = sample_rate;
    capture.sampleCount = sample_count;
    for (U32 index = 0; index < used; ++index) {
        if (slots[index])
            capture.lines.push_back(std::move(*slots[index]));
        else
            capture.lines.push_back(sdkhost::CaptureLine{"D" + std::to_string(index), BIT_LOW, {}});
    }
    return layout;
}

sdkhost::Capture SimulatedCapture(const SimulationChannelDescriptor* lines, U32 count,
                                  const std::vector<sdkhost::ChannelAnnouncement>& announced,
                                  U64 sample_count, U32 sample_rate) {
    SimulatedLayout layout = LayOutSimulation(lines, count, announced, sample_count, sample_rate);
    for (U32 i = 0; i < count; ++i)
        CutLine(lines[i], sample_count, layout.header.lines[layout.lineOf[i]]);
    // A member of a local is not moved on return by itself; without the explicit move the
    // transition lists would be copied.
    return std::move(layout.header);
}

} // namespace vornak
