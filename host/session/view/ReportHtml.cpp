/*
 * Writes a gathered ReportData as one HTML page that carries its own data. Most parts become
 * columns, one packed array per field, where position i belongs to the same frame or row in each
 * column, and repeated texts are indices into the string table. ReportDataJson joins the parts
 * into one JSON text; RenderReport checks its length, compresses it into a script element and lets
 * PageHtml put the shell around it. Columns packed as differences must ascend, which the gathering
 * has to ensure, since PackDeltas throws otherwise.
 */
#include <libdeflate.h>

#include <memory>
#include <new>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/io/Errors.h"
#include "host/session/view/PackedArray.h"
#include "host/session/view/PageJson.h"
#include "host/session/view/ReportWriter.h"
#include "host/session/view/ViewAssets.h"

namespace vornak::view {

using nlohmann::json;

json Packed(const PackedArray& packed) { return {{"n", packed.count}, {"d", packed.base64}}; }

json SummaryJson(const ReportSummary& s) {
    // Starts as an array, so that a report without settings gives an empty list rather than null.
    // Pairs in a list also keep the controls' order and allow two controls with the same title,
    // which an object would not.
    json settings = json::array();
    for (const auto& [title, value] : s.settings)
        settings.push_back({title, value});
    return {{"file", s.file},
            {"format", s.format},
            {"analyzer", s.analyzer},
            {"sampleRate", s.sampleRate},
            {"sampleCount", s.sampleCount},
            {"trigger", s.trigger},
            {"settings", settings},
            {"packets", s.packets},
            {"frames", s.frames},
            {"errorFrames", s.errorFrames},
            {"markers", s.markers},
            {"rfFrames", s.rfFrames},
            {"warnings", s.warnings}};
}

namespace {

// Reads the edges through data.capture, which must be set, and relies on captureLine being a valid
// index.
json Lanes(const ReportData& data) {
    json lanes = json::array();
    for (const ReportLane& lane : data.lanes) {
        const sdkhost::CaptureLine& line = data.capture->lines[lane.captureLine];
        // An edge is only a sample number, so the page needs the initial level to tell rising from
        // falling: with initial 0 the first edge rises, the second falls.
        lanes.push_back({{"line", lane.line},
                         {"name", line.name},
                         {"initial", line.initial == BIT_HIGH ? 1 : 0},
                         {"edges", Packed(PackDeltas(line.transitions.ToVector()))}});
    }
    return lanes;
}

} // namespace

// The end is inclusive, so length is one less than the samples covered: 100 to 107 gives 7, and a
// frame of one sample gives 0. An end below its start would wrap to a huge number; GatherFrames
// rules that out.
json FramesJson(const ReportFrames& frames) {
    std::vector<U64> lengths(frames.starts.size());
    for (std::size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = frames.ends[i] - frames.starts[i];
    json bubbles = json::array();
    // Each bubble column holds one list index per frame, so neighbouring frames with the same
    // bubbles fold into a run.
    for (const auto& [lane, lists] : frames.bubbles)
        bubbles.push_back({{"lane", lane}, {"lists", Packed(PackValues(Widen(lists)))}});
    return {{"start", Packed(PackDeltas(frames.starts))},
            {"length", Packed(PackValues(lengths))},
            {"flags", Packed(PackValues(Widen(frames.flags)))},
            {"bubbles", bubbles}};
}

// Groups of lane -1 are written too, so the page must expect a lane number that matches no lane.
// The type goes out as its enum value, which ties the page's code to the order of that enum.
json MarkersJson(const std::vector<ReportMarkers>& markers) {
    json groups = json::array();
    for (const ReportMarkers& group : markers)
        groups.push_back({{"lane", group.lane},
                          {"type", static_cast<int>(group.type)},
                          {"samples", Packed(PackDeltas(group.samples))}});
    return groups;
}

// Texts are string indices; the transactions of all frames in one array,
// with each frame's count of them.
json RfJson(const std::vector<ReportRfFrame>& frames) {
    std::vector<U64> starts, lengths, received, protocols, bytes, summaries, errors, counts, transactions;
    for (const ReportRfFrame& f : frames) {
        // Ascending only because GatherConversation sorted the frames; packing them in the order
        // of completion could throw.
        starts.push_back(f.start);
        lengths.push_back(f.end - f.start);
        received.push_back(f.direction == rf::Direction::Rx ? 1 : 0);
        protocols.push_back(f.protocol);
        bytes.push_back(f.bytes);
        summaries.push_back(f.summary);
        errors.push_back(f.errors);
        // The counts cut the flat transactions array back into frames: counts 2, 0, 1 give the
        // first frame two entries, the second none and the third the last one.
        counts.push_back(f.transactions.size());
        transactions.insert(transactions.end(), f.transactions.begin(), f.transactions.end());
    }
    return {{"start", Packed(PackDeltas(starts))},
            {"length", Packed(PackValues(lengths))},
            {"received", Packed(PackValues(received))},
            {"protocol", Packed(PackValues(protocols))},
            {"bytes", Packed(PackValues(bytes))},
            {"summary", Packed(PackValues(summaries))},
            {"errors", Packed(PackValues(errors))},
            {"carried", Packed(PackValues(counts))},
            {"transactions", Packed(PackValues(transactions))}};
}

// The numbers under "frames" are positions in the columns of RfJson, so the findings and the RF
// frames must be written from the same order. Those under "transactions" are transaction indices,
// as in the RF frames.
json FindingsJson(const std::vector<ReportFinding>& findings) {
    json list = json::array();
    for (const ReportFinding& f : findings)
        list.push_back({{"start", f.start},
                        {"end", f.end},
                        {"severity", f.severity},
                        {"certainty", f.certainty},
                        {"rule", f.rule},
                        {"message", f.message},
                        {"advice", f.advice},
                        {"transactions", f.transactions},
                        {"frames", f.frames},
                        {"marks", f.marks}});
    return list;
}

namespace {

// These names are part of the page's data format. The return after the switch catches a value
// outside the enumerators.
const char* FormatName(TranscriptFormat format) {
    switch (format) {
    case TranscriptFormat::Transcript:
        return "transcript";
    case TranscriptFormat::Csv:
        return "csv";
    case TranscriptFormat::None:
        return "none";
    }
    return "none";
}

// The heads in their parts, the prefixes and gaps as indices into a table
// of their own.
json Heads(const TranscriptHeads& heads) {
    // The page rebuilds a row's head as TranscriptHeads::Text does: the part at prefix, then the
    // time, then the part at gap. The times are plain strings, since each belongs to one row and a
    // table would save little.
    return {{"parts", heads.parts.Strings()},
            {"prefix", Packed(PackValues(Widen(heads.prefixes)))},
            {"time", heads.times},
            {"gap", Packed(PackValues(Widen(heads.gaps)))}};
}

// Each row's transaction goes in one up, so that 0 can stand for none.
json Transcript(const TranscriptRows& rows) {
    // Sized by the heads and filled with 0, so rows beyond the end of rows.transaction count as
    // showing none. Row values -1, 0, 4 become 0, 1, 5; packing -1 as it stands would break the
    // limit of 2^63 on values.
    std::vector<U64> transactions(rows.heads.size(), 0);
    for (std::size_t r = 0; r < rows.transaction.size() && r < transactions.size(); ++r)
        if (rows.transaction[r] >= 0) transactions[r] = static_cast<U64>(rows.transaction[r]) + 1;
    // dataCount cuts the flat data array into rows, as the counts in RfJson do for transactions.
    // firstFrame is packed as differences and so must never fall from one row to the next.
    return {{"format", FormatName(rows.format)},
            {"heads", Heads(rows.heads)},
            {"tails", Packed(PackValues(Widen(rows.tails)))},
            {"first", Packed(PackDeltas(rows.firstFrame))},
            {"frames", Packed(PackValues(rows.frameCount))},
            {"transaction", Packed(PackValues(transactions))},
            {"dataCount", Packed(PackValues(rows.dataCount))},
            {"data", Packed(PackValues(Widen(rows.dataTexts)))}};
}

// The data block: JSON deflated (zlib format, which the page unpacks with
// the browser's own DecompressionStream) and then base64, which holds no
// character that could end the script element.
std::string PackedDataBlock(const std::string& text) {
    // Lets the unique_ptr release the compressor on every way out, including the exceptions below.
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    const std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(6));
    if (!compressor) throw std::bad_alloc();
    // The bound covers the worst case for this length, so the output fits whatever the text holds.
    std::vector<unsigned char> packed(libdeflate_zlib_compress_bound(compressor.get(), text.size()));
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), text.data(), text.size(), packed.data(), packed.size());
    // libdeflate reports failure as size 0; passing that on would give a page with an empty data
    // block.
    if (size == 0) throw std::runtime_error("the report's data could not be compressed");
    return Base64(packed.data(), size);
}

} // namespace

// Each character is replaced once as it is read, so the ampersand of an inserted entity is not
// escaped again. The result suits element text and double-quoted attributes; single quotes stay as
// they are. UTF-8 passes through unchanged, as none of its multi-byte sequences contains these
// characters.
std::string HtmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string JsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Every index in the other parts points into "strings" or "lists", and the entries of a list point
// into "strings". Writing adds no texts, so the tables must be complete by now. The transcript's
// heads are the exception and bring their own table.
std::string ReportDataJson(const ReportData& data) {
    const json page = {{"version", 1},
                       {"summary", SummaryJson(data.summary)},
                       {"strings", data.strings.Strings()},
                       {"lists", data.strings.Lists()},
                       {"lanes", Lanes(data)},
                       {"frames", FramesJson(data.frames)},
                       {"markers", MarkersJson(data.markers)},
                       {"rf", RfJson(data.rf)},
                       {"findings", FindingsJson(data.findings)},
                       {"verdict", data.verdict},
                       {"transcript", Transcript(data.transcript)}};
    return JsonText(page);
}

// Only the title is escaped here. The policy goes into a double-quoted attribute and so must hold
// no double quote, and data must be finished markup.
std::string PageHtml(const std::string& title, const std::string& policy, const std::string& data) {
    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">\n";
    html += "<title>vornak view: " + HtmlText(title) + "</title>\n<style>\n";
    html += ReportStyles();
    html += "</style>\n</head>\n<body>\n<main id=\"vornak\"><noscript><p>This report draws its waveform with "
            "JavaScript, which is turned off.</p></noscript></main>\n";
    html += data;
    // Inline scripts run as the parser reaches them, so the data element has to stand before them,
    // and their order in this list is the order they run in.
    for (std::string_view script : {ReportLogicScript(), ReportTranscriptScript(), ReportWaveScript(),
                                    ReportServedScript(), ReportPageScript()}) {
        html += "<script>\n";
        html += script;
        html += "</script>\n";
    }
    html += "</body>\n</html>\n";
    return html;
}

// Data of exactly the limit, 536870888 bytes, still passes.
void CheckPageData(std::size_t bytes) {
    if (bytes <= kMaxPageDataBytes) return;
    BadInput("the report's data would take " + std::to_string(bytes) +
             " bytes, more than a browser reads into one page (" + std::to_string(kMaxPageDataBytes) +
             "): view the capture with --serve, or a part of it with --from/--to");
}

std::string RenderReport(const ReportData& data) {
    const std::string text = ReportDataJson(data);
    // The JSON is measured before compression, because the page has to hold the unpacked text as
    // one string however small the packed block is. Checking first also spares compressing data
    // that would be refused.
    CheckPageData(text.size());
    // Opened from disk or mailed around, the page must fetch nothing.
    return PageHtml(
        data.summary.file,
        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:",
        "<script type=\"application/octet-stream\" id=\"vornak-data\" data-encoding=\"zlib+base64\">" +
            PackedDataBlock(text) + "</script>\n");
}

} // namespace vornak::view
