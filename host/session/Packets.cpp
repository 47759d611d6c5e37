/*
 * Splits the text at its first dash and checks both halves before converting either, so the
 * conversions need no error handling of their own.
 */
#include "host/session/Packets.h"

#include <cstdlib>

#include "host/io/Errors.h"

namespace vornak {

namespace {

// Nineteen digits at most stay below 2^64, so strtoull cannot overflow.
bool Digits(const std::string& text) {
    return !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::optional<PacketRange> ParsePackets(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const std::size_t dash = text.find('-');
    // "7" gives 7 to 7; "3-5-7" leaves "5-7" as the second half, which Digits refuses.
    const std::string a = text.substr(0, dash);
    const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
    if (!Digits(a) || !Digits(b)) BadInput("--packets " + text + ": give A-B or A, packet numbers from 0");
    PacketRange range;
    range.first = std::strtoull(a.c_str(), nullptr, 10);
    range.last = std::strtoull(b.c_str(), nullptr, 10);
    if (range.last < range.first) BadInput("--packets " + text + ": the first packet comes after the last");
    return range;
}

} // namespace vornak
