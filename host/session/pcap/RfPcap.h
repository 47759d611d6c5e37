// RF frames as pcapng packets that Wireshark dissects: ISO14443A and B under
// LINKTYPE_ISO_14443 (264) behind its pseudo-header, FeliCa as an exported
// PDU (252) for the "felica" dissector, ISO15693 under LINKTYPE_USER0 (147)
// behind a header of vornak's own, which the Lua dissector installed with
// vornak reads. Times are from the capture's first sample, in nanoseconds;
// the direction is the chip's, in the packet flags; a frame's summary is
// its comment.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <host/AnalyzerHost.h>

#include "host/io/OutputFile.h"
#include "host/io/StopToken.h"
#include "host/session/Conversation.h"
#include "host/session/Packets.h"

namespace vornak {

class RfPcapWriter {
  public:
    // `sink` takes the file's bytes as they are made; the section header
    // goes to it at once. `source` names the capture in its comment.
    RfPcapWriter(std::function<void(const std::string&)> sink, const TimeBase& time,
                 const std::string& source);

    // A frame without bytes, an event, or one of no known protocol has no
    // packet: it is counted as left out.
    void Add(const trf::RfFrame& frame);

    U64 Written() const { return mWritten; }
    U64 LeftOut() const { return mLeftOut; }

  private:
    U32 Interface(rf::Protocol protocol);

    std::function<void(const std::string&)> mSink;
    TimeBase mTime;
    std::vector<rf::Protocol> mInterfaces; // by interface number
    U64 mWritten = 0;
    U64 mLeftOut = 0;
};

} // namespace vornak
