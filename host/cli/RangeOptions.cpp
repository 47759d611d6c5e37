#include "host/cli/RangeOptions.h"

#include <cstdlib>

#include "host/io/Errors.h"

namespace vornak {

namespace {

bool Digits(const std::string& text) {
    return !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

void RangeOptions::Add(CLI::App& command, bool withPackets) {
    command.add_option(
        "--from", from,
        "Decode from this point on: a time with its unit from the trigger (12.5ms, -3us, 2s) or a "
        "sample number (s:123456). Times and sample numbers in the outputs stay the capture's");
    command.add_option("--to", to, "Decode up to this point (as --from)");
    if (withPackets)
        command.add_option(
            "--packets", packets,
            "Keep only these packets in the outputs: A-B or A, numbered as in the frames and the "
            "CSV (from 0)");
}

std::optional<PacketRange> ParsePackets(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const std::size_t dash = text.find('-');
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
