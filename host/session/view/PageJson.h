// The parts of the page's data as JSON, shared by the file report (all of a
// capture in one block) and the served view (a window of it per request):
// the page reads both with the same code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/session/view/PackedArray.h"
#include "host/session/view/ReportModel.h"

namespace vornak::view {

nlohmann::json Packed(const PackedArray& packed);
nlohmann::json SummaryJson(const ReportSummary& summary);
nlohmann::json FramesJson(const ReportFrames& frames);
nlohmann::json MarkersJson(const std::vector<ReportMarkers>& markers);
nlohmann::json RfJson(const std::vector<ReportRfFrame>& frames);
// The findings, one object each (few: no packing).
nlohmann::json FindingsJson(const std::vector<ReportFinding>& findings);
// Compact, with bytes that are not UTF-8 replaced rather than thrown on.
std::string JsonText(const nlohmann::json& value);
std::string HtmlText(const std::string& text);

// The page: the shell, the styles and every script inline, a content policy
// and the data element (the file report's block; empty for the served view,
// which asks its server).
std::string PageHtml(const std::string& title, const std::string& policy, const std::string& data);

// The longest text chromium turns into one string (V8's limit, 2^29 - 24
// characters): a report whose data is longer opens as "Unexpected end of
// JSON input". Bytes count, which is never fewer than the characters.
constexpr std::size_t kMaxPageDataBytes = (std::size_t{1} << 29) - 24;

// Refuses (bad input) data of more bytes than a page can read, naming the
// ways to view it that do not need the whole capture in one page.
void CheckPageData(std::size_t bytes);

} // namespace vornak::view
