// The pieces of JSON text the host's JSON Lines are put together from by
// hand: numbers and strings exactly as nlohmann's dump writes them (compact,
// bytes that are not UTF-8 replaced by U+FFFD), without an object per line.
// A line of objects, dumped, costs several times what the line does.
#pragma once

#include <string>
#include <string_view>

#include <SdkTypes.h>

namespace vornak {

void AppendJsonNumber(std::string& out, U64 value);
void AppendJsonSigned(std::string& out, S64 value);
// A double as nlohmann's dump writes it (the shortest text that reads back,
// null for NaN and the infinities).
void AppendJsonDouble(std::string& out, double value);
// A string as JSON, quoted: plain ASCII as it is, anything else through
// nlohmann's own escaping.
void AppendJsonString(std::string& out, std::string_view text);
// The same as a string of its own.
std::string JsonString(const std::string& text);

} // namespace vornak
