/*
 * Names, orders and filters findings and words their times. Sorting and the threshold both compare
 * the enums directly, so `Severity` and `Certainty` must stay declared from gravest and surest
 * downwards.
 */
#include "diagnostics/Finding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace diag {

const char* SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Blocker:
        return "blocker";
    case Severity::Major:
        return "major";
    case Severity::Minor:
        return "minor";
    }
    return "minor";
}

const char* CertaintyName(Certainty certainty) {
    switch (certainty) {
    case Certainty::Certain:
        return "certain";
    case Certainty::Likely:
        return "likely";
    case Certainty::Hint:
        return "hint";
    }
    return "hint";
}

// Goes through `SeverityName`, so both directions share one spelling; the match is exact, case
// included.
std::optional<Severity> SeverityNamed(const std::string& name) {
    for (Severity s : {Severity::Blocker, Severity::Major, Severity::Minor})
        if (name == SeverityName(s)) return s;
    return std::nullopt;
}

std::string TimeText(double s) {
    // The size picks the unit and the sign is kept: -0.00004 gives "-40 µs". Zero is written in
    // seconds.
    const double a = std::fabs(s);
    char text[32];
    if (a >= 1.0 || a == 0.0)
        std::snprintf(text, sizeof text, "%.4g s", s);
    else if (a >= 1e-3)
        std::snprintf(text, sizeof text, "%.4g ms", s * 1e3);
    else
        std::snprintf(text, sizeof text, "%.4g \u00b5s", s * 1e6);
    return text;
}

void SortFindings(std::vector<Finding>& findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        // `!bus` puts bus findings first, as false sorts before true. Full ties keep their order.
        return std::make_tuple(a.severity, a.certainty, !a.bus, a.sample) <
               std::make_tuple(b.severity, b.certainty, !b.bus, b.sample);
    });
}

bool AnyAtOrAbove(const std::vector<Finding>& findings, Severity severity) {
    return std::any_of(findings.begin(), findings.end(), [severity](const Finding& f) {
        // Lower values are worse: asked for major, blockers and majors match.
        return f.certainty != Certainty::Hint && f.severity <= severity;
    });
}

} // namespace diag
