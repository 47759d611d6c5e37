// `vornak view`: a self-contained HTML page of one decoded capture, its
// waveform with bubbles and markers over the transcript.
#pragma once

#include <functional>
#include <string>

#include <host/AnalyzerHost.h>

#include "diagnostics/BusLines.h"
#include "host/session/Conversation.h"
#include "host/session/view/ReportModel.h"
#include "host/session/view/RowBlocks.h"

namespace vornak::view {

struct ReportOptions {
    DisplayBase base = Hexadecimal;
    // Polled while gathering; true stops it with CommandError (interrupted).
    std::function<bool()> interrupted;
    // The served view asks the plug-in for the bubbles of the frames it
    // shows, and reads the markers from the results, when it needs them.
    bool bubbles = true;
    bool markers = true;
    // What the chip model takes ISO Control to hold before the capture shows it.
    ModelSeed seed{};
    // The start of the capture's lines for the checks of the bus, recorded
    // as it was read (the served view frees the lines behind the worker);
    // null: the capture is held whole, and they read it there.
    const diag::BusLines* busLines = nullptr;
    // The served view reads the frames from the results as it needs them.
    bool frames = true;
    // Frames a block of the served view's transcript holds at least (0: the
    // default); tests make them few, so that small captures have many.
    U64 rowBlockFrames = 0;
};

// Everything the page shows, from an analyzer whose worker has ended; the
// transcript's rows come from the frames through the transcript's own walk.
ReportData GatherReport(sdkhost::AnalyzerHost& host, const ReportOptions& options);
// The same in two parts: the summary, lanes, frames and markers; then the
// RF conversation with its findings and the transcript rows (into data.rf,
// data.findings, data.transcript and data.strings), which take the longer
// on a long capture.
ReportData GatherWaveform(sdkhost::AnalyzerHost& host, const ReportOptions& options);
void GatherConversationAndTranscript(sdkhost::AnalyzerHost& host, const ReportOptions& options,
                                     ReportData& data);

// The RF frames of the run and its findings (into data.rf, data.findings
// and data.verdict, their texts into data.strings), and
// each transaction's frames: they tie the transcript's rows to the
// transactions the RF frames name. One walk over the frames in order (it may
// follow the worker); `walked`, if given, tells how many it read.
std::vector<TransactionFrames> GatherConversation(sdkhost::AnalyzerHost& host, const ReportOptions& options,
                                                  ReportData& data, U64* walked = nullptr);
// The capture lines the report shows as lanes, once the settings are applied.
std::vector<std::size_t> LaneLines(sdkhost::AnalyzerHost& host);
// What the transcript panel shows: the transcript with both data lines
// assigned, else the CSV, whose data fields follow the base.
PanelRows PanelRowsOf(sdkhost::AnalyzerHost& host, const ReportSummary& summary,
                      const ReportOptions& options);

// The page's data as JSON: every array packed, every text once.
std::string ReportDataJson(const ReportData& data);

// The page: the shell, the styles and the scripts inline, and the JSON
// compressed into a data block. Data longer than a browser can read into
// one page (kMaxPageDataBytes) is refused with CommandError (bad input).
std::string RenderReport(const ReportData& data);

// Fewest bytes the page's data could take, counted from the decoded run
// before anything is gathered: the lanes' and the frames' packed arrays, as
// the writer packs them, and a row time per packet. Above the limit, the
// report is refused without the memory its gathering would take.
std::size_t LeastPageDataBytes(sdkhost::AnalyzerHost& host);
// The lanes' part of it alone, known once the capture is read and the
// settings applied, before the decoding: a capture whose lines alone pass
// the limit is refused before the decoding takes its time and memory.
std::size_t LeastLaneBytes(sdkhost::AnalyzerHost& host);

} // namespace vornak::view
