// `vornak view`: a self-contained HTML page of one decoded capture, its
// waveform with bubbles and markers over the transcript.
#pragma once

#include <functional>
#include <string>

#include <host/AnalyzerHost.h>

#include "host/session/view/ReportModel.h"

namespace vornak::view {

struct ReportOptions {
    DisplayBase base = Hexadecimal;
    // Polled while gathering; true stops it with CommandError (interrupted).
    std::function<bool()> interrupted;
};

// Everything the page shows, from an analyzer whose worker has ended; the
// transcript's rows come from the frames through the transcript's own walk.
ReportData GatherReport(sdkhost::AnalyzerHost& host, const ReportOptions& options);

// The page's data as JSON: every array packed, every text once.
std::string ReportDataJson(const ReportData& data);

// The page: the shell, the styles and the scripts inline, and the JSON
// compressed into a data block.
std::string RenderReport(const ReportData& data);

} // namespace vornak::view
