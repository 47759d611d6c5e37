/*
 * Matches announced channels to the four lines by label, once at construction, then answers
 * lookups from line to channel index and from channel back to label. Null settings leave every
 * line unassigned.
 */
#include "host/session/PluginContract.h"

#include <cstring>

#include <host/Access.h>

namespace vornak::contract {

AssignedLines::AssignedLines(const AnalyzerSettings* settings) {
    if (settings == nullptr) return;
    for (const sdkhost::ChannelAnnouncement& announced : sdkhost::Access::Channels(*settings)) {
        if (!announced.used) continue;
        for (std::size_t line = 0; line < kLineLabels.size(); ++line)
            if (announced.label == kLineLabels[line]) mChannels[line] = announced.channel;
    }
}

int AssignedLines::Index(SpiLine line) const {
    const std::optional<Channel>& channel = Of(line);
    if (!channel || channel->mDeviceId != 0) return -1;
    return static_cast<int>(channel->mChannelIndex);
}

const char* AssignedLines::LabelOn(const Channel& channel) const {
    for (std::size_t line = 0; line < kLineLabels.size(); ++line)
        if (mChannels[line] == channel) return kLineLabels[line];
    return "";
}

} // namespace vornak::contract
