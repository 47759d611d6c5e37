// The closing summary of an RF trace: frames per protocol, the tags seen
// with their UID and type, errors by kind, and the delays of the answers
// per command (least, median, most).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/session/Conversation.h"
#include "host/session/RfTrace.h"

namespace vornak {

class RfSummary {
  public:
    void Add(const trf::RfFrame& frame);
    // The summary's lines; "" when no frame was added.
    std::string Text(const TimeBase& time, TraceUnits units) const;

  private:
    struct Tag {
        std::string type;
        rf::Protocol protocol = rf::Protocol::Unknown;
    };
    struct Delays {
        std::vector<U64> samples;
        bool measured = true; // every one of them from the IRQ line
    };
    U64 mFrames = 0;
    U64 mEvents = 0;
    std::map<std::string, U64> mPerProtocol;
    std::vector<std::string> mTagOrder;
    std::map<std::string, Tag> mTags;
    std::map<std::string, U64> mErrors;
    std::vector<std::string> mCommandOrder;
    std::map<std::string, Delays> mDelays;
};

} // namespace vornak
