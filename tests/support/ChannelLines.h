// All four SPI lines of a capture mapped as the decode command maps them,
// one line at a time, for tests that decode a capture by its channel names.
#pragma once

#include <host/Capture.h>

#include "host/cli/ChannelMap.h"

namespace testsupport {

// UNDEFINED_CHANNEL where unassigned.
struct LineChannels {
    Channel mosi, miso, clock, enable;
};

// Throws the refusal of the first line that cannot be mapped. Two lines may
// come out on one channel: the settings dialog refuses that, not the map.
LineChannels MapLines(const sdkhost::Capture& capture, const vornak::ChannelChoice& choice = {});

} // namespace testsupport
