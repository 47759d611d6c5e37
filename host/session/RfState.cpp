/*
 * Adds diagnostic text to rows that are already formatted, and turns a diagnosis into its closing
 * line.
 */
#include "host/session/RfState.h"

namespace vornak {

namespace {

constexpr const char* kStateIndent = "        ";

} // namespace

std::string WithState(std::string rows, const trf::RfFrame& frame, const diag::TransmitState* state) {
    std::size_t end = rows.find('\n');
    if (end == std::string::npos) end = rows.size();
    if (frame.protocolAssumed) {
        const std::string mark = "  (protocol assumed)";
        rows.insert(end, mark);
        // The mark went in before the line break, so `end` moves along to stay on that break for
        // the state line.
        end += mark.size();
    }
    if (state != nullptr) {
        const std::string line = std::string(kStateIndent) + "at transmit: " + diag::Describe(*state) + "\n";
        // Rows without a line break get one first, so the state line still starts on a line of its
        // own.
        rows.insert(end < rows.size() ? end + 1 : end, end < rows.size() ? line : "\n" + line);
    }
    return rows;
}

std::string VerdictLine(const diag::Diagnosis& diagnosis) {
    return "verdict: " + diag::ConversationVerdict(diagnosis) + "\n";
}

} // namespace vornak
