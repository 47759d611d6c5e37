// A script's windows drawn as the lines a logic analyzer records: MOSI,
// MISO, CLK and CS (channels 0-3), 8-bit words, most significant bit first,
// chip select active low, in the script's SPI mode at its sample rate. An
// edge that falls on the sample of the one before cancels it, as a slow
// analyzer loses it.
#pragma once

#include <host/Capture.h>

#include "sessions/Script.h"

namespace sessions {

sdkhost::Capture Draw(const Script& script);

} // namespace sessions
