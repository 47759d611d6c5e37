/*
 * Maps the SPI lines independently, in the order MOSI, MISO, clock, enable; the braced list is
 * evaluated in that order, which decides whose refusal is thrown first.
 */
#include "support/ChannelLines.h"

namespace testsupport {

LineChannels MapLines(const sdkhost::Capture& capture, const vornak::ChannelChoice& choice) {
    using vornak::MapOneChannel;
    using vornak::SpiLine;
    return {MapOneChannel(capture, SpiLine::Mosi, choice.mosi),
            MapOneChannel(capture, SpiLine::Miso, choice.miso),
            MapOneChannel(capture, SpiLine::Clock, choice.clock),
            MapOneChannel(capture, SpiLine::Enable, choice.enable)};
}

} // namespace testsupport
