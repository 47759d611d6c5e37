/*
 * Add tallies one frame at a time and Text lays the totals out as the closing lines. Protocols and
 * errors come out in the maps' key order, while tags and commands keep the order in which they
 * were first seen, held in separate vectors. Text changes none of this state, so more frames can
 * be added after it.
 */
#include "host/session/RfSummary.h"

#include <algorithm>

namespace vornak {

namespace {

std::string Plural(U64 count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The space is added even when the text fills or overruns the width, so neighbouring columns stay
// apart.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text + " ";
}

} // namespace

void RfSummary::Add(const trf::RfFrame& frame) {
    // Events leave here with only their own count raised: their protocol, errors, tag and delay do
    // not reach the summary.
    if (frame.kind == trf::RfFrameKind::Event) {
        ++mEvents;
        return;
    }
    ++mFrames;
    ++mPerProtocol[rf::ProtocolName(frame.protocol)];
    for (trf::RfError error : frame.errors)
        ++mErrors[trf::RfErrorName(error)];
    if (frame.tag) {
        if (!mTags.count(frame.tag->uid)) mTagOrder.push_back(frame.tag->uid);
        // A UID seen again keeps its place in the order but takes the latest type and protocol.
        mTags[frame.tag->uid] = Tag{frame.tag->type, frame.protocol};
    }
    if (frame.delay && !frame.command.empty()) {
        if (!mDelays.count(frame.command)) mCommandOrder.push_back(frame.command);
        Delays& delays = mDelays[frame.command];
        delays.samples.push_back(frame.delay->samples);
        // One delay that was not measured clears this for good, and the least, median and largest
        // of that command are then all shown as bounds.
        delays.measured = delays.measured && frame.delay->measured;
    }
}

std::string RfSummary::Text(const TimeBase& time, TraceUnits units) const {
    if (mFrames == 0 && mEvents == 0) return "";
    std::string text = "\nsummary: " + Plural(mFrames, "frame", "frames");
    std::string protocols;
    for (const auto& [name, count] : mPerProtocol)
        protocols += (protocols.empty() ? "" : ", ") + name + " " + std::to_string(count);
    if (!protocols.empty()) text += " (" + protocols + ")";
    if (mEvents > 0) text += ", " + Plural(mEvents, "event", "events");
    text += "\n";
    if (!mTagOrder.empty()) {
        text += "tags:\n";
        for (const std::string& uid : mTagOrder) {
            const Tag& tag = mTags.at(uid);
            text += "  " + Padded(uid, 23) + " " + tag.type + " (" + rf::ProtocolName(tag.protocol) + ")\n";
        }
    }
    std::string errors;
    for (const auto& [name, count] : mErrors)
        errors += (errors.empty() ? "" : ", ") + name + " " + std::to_string(count);
    text += "errors: " + (errors.empty() ? std::string("none") : errors) + "\n";
    if (mCommandOrder.empty()) return text;
    // One command with bounds is enough for the heading to explain the sign.
    const bool bounds =
        std::any_of(mDelays.begin(), mDelays.end(), [](const auto& d) { return !d.second.measured; });
    text += std::string("delays (") + UnitsName(units) +
            (bounds ? "; \u2264: an upper bound from the IRQ status reads" : ", from the IRQ line") + "):\n";
    text += "  " + Padded("command", 24) + Padded("answers", 8) + Padded("min", 14) + Padded("median", 14) +
            "max\n";
    for (const std::string& command : mCommandOrder) {
        const Delays& delays = mDelays.at(command);
        std::vector<U64> sorted = delays.samples;
        std::sort(sorted.begin(), sorted.end());
        const std::string bound = delays.measured ? "" : "\u2264";
        const auto shown = [&](U64 samples) { return bound + TimeText(time.Duration(samples), units); };
        // An even count averages the two middle samples in whole numbers, rounding down: 10, 13,
        // 16 and 20 give 14. Delays are created together with their first sample, so the list is
        // not empty here.
        const U64 median = sorted.size() % 2 == 1
                               ? sorted[sorted.size() / 2]
                               : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
        // "≤" takes one column but three bytes.
        const std::size_t width = 14 + (delays.measured ? 0 : 2);
        text += "  " + Padded(command, 24) + Padded(std::to_string(sorted.size()), 8) +
                Padded(shown(sorted.front()), width) + Padded(shown(median), width) + shown(sorted.back()) +
                "\n";
    }
    return text;
}

} // namespace vornak
