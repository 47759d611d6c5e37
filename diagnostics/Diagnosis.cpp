/*
 * Joins the findings of the bus and of the traffic into one sorted list and words the verdicts
 * over it. `Diagnose` has to come first: both verdicts take the first finding that is not a hint
 * as their reason, which is the gravest one only in a sorted list.
 */
#include "diagnostics/Diagnosis.h"

#include <algorithm>

#include "diagnostics/BusRules.h"

namespace diag {

namespace {

// Zero takes the plural: "0 answers".
std::string Plural(U64 n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string ExchangesText(const Exchanges& e) {
    return Plural(e.requests, "request", "requests") + ", " + Plural(e.answers, "answer", "answers");
}

// The first finding that is more than a hint: the verdict's reason.
const Finding* Reason(const Diagnosis& d) {
    // Severity sorts before certainty, so a blocker that is only a hint can stand ahead of a
    // certain major finding and has to be skipped.
    for (const Finding& f : d.findings)
        if (f.certainty != Certainty::Hint) return &f;
    return nullptr;
}

} // namespace

Diagnosis Diagnose(std::vector<Finding> bus, std::vector<Finding> traffic, const Exchanges& exchanges) {
    Diagnosis d;
    d.exchanges = exchanges;
    d.findings = std::move(bus);
    // One bus finding that hides the traffic is enough to leave out all traffic findings; only
    // their number is kept.
    if (std::any_of(d.findings.begin(), d.findings.end(), HidesTraffic))
        d.withheld = traffic.size();
    else
        d.findings.insert(d.findings.end(), traffic.begin(), traffic.end());
    SortFindings(d.findings);
    return d;
}

std::string CheckVerdict(const Diagnosis& d) {
    // Indexed by the value of `Severity`, so its order (blocker, major, minor) must match the
    // texts below. Hints are counted apart, whatever their severity.
    U64 bySeverity[3] = {0, 0, 0}, hints = 0;
    for (const Finding& f : d.findings) {
        if (f.certainty == Certainty::Hint)
            ++hints;
        else
            ++bySeverity[static_cast<int>(f.severity)];
    }
    std::vector<std::string> counts;
    if (bySeverity[0] > 0) counts.push_back(Plural(bySeverity[0], "blocker", "blockers"));
    if (bySeverity[1] > 0) counts.push_back(Plural(bySeverity[1], "major finding", "major findings"));
    if (bySeverity[2] > 0) counts.push_back(Plural(bySeverity[2], "minor finding", "minor findings"));
    if (hints > 0) counts.push_back(Plural(hints, "hint", "hints"));
    std::string text = "verdict: ";
    // Nothing withheld can be lost here, since withholding takes a bus finding, which is then in
    // the list.
    if (counts.empty()) return text + "no findings (" + ExchangesText(d.exchanges) + ")";
    for (std::size_t i = 0; i < counts.size(); ++i)
        text += (i == 0 ? "" : ", ") + counts[i];
    const Finding* reason = Reason(d);
    text += reason ? ": " + reason->brief : ": no mistake found, only hints";
    text += " (" + ExchangesText(d.exchanges) + ")";
    if (d.withheld > 0)
        text +=
            "; " + Plural(d.withheld, "finding", "findings") + " on the traffic left out until that is fixed";
    return text;
}

std::string ConversationVerdict(const Diagnosis& d) {
    std::string text = ExchangesText(d.exchanges);
    if (const Finding* reason = Reason(d)) text += "; " + reason->brief;
    return text;
}

} // namespace diag
