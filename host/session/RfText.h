// The RF conversation as text, as `vornak rf` prints it: one line per frame
// with its decoded fields under it.
#pragma once

#include <string>

#include "host/session/Conversation.h"

namespace vornak {

// Time from the trigger, direction, protocol, bytes, summary and errors,
// then the fields indented and the CRC.
std::string RfFrameText(const trf::RfFrame& frame, const TimeBase& time);

// What the text says for a capture that carried no RF frame.
extern const char* const kNoRfFrames;

} // namespace vornak
