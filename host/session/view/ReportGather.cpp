/*
 * Turns the analyzer host's finished decoding into the ReportData that the page is written from.
 * GatherReport works in two stages: GatherWaveform fills summary, lanes, frames and markers, then
 * GatherConversationAndTranscript adds the RF frames, findings, verdict and transcript rows. The
 * second stage needs the first, because the transcript reads trigger and sample rate from the
 * summary. Both put their texts into the one string table of ReportData and keep indices into it.
 * LeastLaneBytes and LeastPageDataBytes only count bytes, so a caller can judge the size before
 * anything is gathered.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include <AnalyzerSettings.h>
#include <host/Access.h>
#include <host/ResultsStore.h>

#include "host/io/Errors.h"
#include "host/session/CaptureNotes.h"
#include "host/session/Conversation.h"
#include "host/session/Findings.h"
#include "host/session/view/PackedArray.h"
#include "host/session/view/ReportWriter.h"
#include "host/session/view/RowBlocks.h"
#include "host/session/view/TranscriptMap.h"

namespace vornak::view {

namespace {

// Frames between two looks at the interrupt flag.
constexpr U64 kPollStride = 4096;

// The callback may be empty, and then nothing is polled.
void Poll(const ReportOptions& options) {
    if (options.interrupted && options.interrupted()) Interrupted();
}

// Both tests are needed: the comparison rejects a channel that shares only the index with a
// capture channel, and the bound keeps the index usable in capture.lines. With 8 lines, index 7
// passes and index 8 does not.
bool IsCaptureChannel(const sdkhost::Capture& capture, const Channel& channel) {
    return channel == sdkhost::CaptureChannel(channel.mChannelIndex) &&
           channel.mChannelIndex < capture.lines.size();
}

// The undefined channel is tested first, so an unassigned line reads "None" instead of a
// meaningless number. A channel the capture does not hold still gets a text, such as "channel 9".
std::string ChannelText(const sdkhost::Capture& capture, const Channel& channel) {
    if (channel == UNDEFINED_CHANNEL) return "None";
    if (IsCaptureChannel(capture, channel)) return capture.lines[channel.mChannelIndex].name;
    return "channel " + std::to_string(channel.mChannelIndex);
}

// The number is matched exactly against the entries and the first match gives its label. A number
// that is not in the list is printed with %g, which keeps six significant digits: 1234567 becomes
// 1.23457e+06.
std::string NumberListText(const AnalyzerSettingInterfaceNumberList& list) {
    for (U32 i = 0; i < list.GetListboxNumbersCount(); ++i)
        if (list.GetListboxNumber(i) == list.GetNumber()) return list.GetListboxString(i);
    char text[32];
    std::snprintf(text, sizeof text, "%g", list.GetNumber());
    return text;
}

// The settings as the dialog would show them: each control's title and choice.
std::vector<std::pair<std::string, std::string>> SettingsUsed(const AnalyzerSettings& settings,
                                                              const sdkhost::Capture& capture) {
    std::vector<std::pair<std::string, std::string>> used;
    for (const AnalyzerSettingInterface* control : settings.GetInterfaces()) {
        std::string value;
        // The type tag decides which derived class the static_cast may name, so a new control type
        // needs its own case here.
        switch (control->GetType()) {
        case INTERFACE_CHANNEL:
            value = ChannelText(capture,
                                static_cast<const AnalyzerSettingInterfaceChannel*>(control)->GetChannel());
            break;
        case INTERFACE_NUMBER_LIST:
            value = NumberListText(*static_cast<const AnalyzerSettingInterfaceNumberList*>(control));
            break;
        // A control of this type has no choice to show; it is still listed, with its title and an
        // empty value.
        case INTERFACE_BASE:
            break;
        }
        used.emplace_back(control->GetTitle(), value);
    }
    return used;
}

// The position in this list is the lane number that bubbles and markers refer to, so the order
// must stay that of the settings' announcements. Unused channels and those outside the capture are
// dropped, which makes captureLine a valid index into capture.lines for every lane returned.
std::vector<ReportLane> Lanes(const AnalyzerSettings& settings, const sdkhost::Capture& capture) {
    std::vector<ReportLane> lanes;
    for (const sdkhost::ChannelAnnouncement& announced : sdkhost::Access::Channels(settings))
        if (announced.used && IsCaptureChannel(capture, announced.channel))
            lanes.push_back({announced.label, announced.channel, announced.channel.mChannelIndex});
    return lanes;
}

// The first lane wins if two share a channel. GatherFrames skips a channel that gets -1, while
// GatherMarkers keeps its markers under that number.
int LaneOf(const std::vector<ReportLane>& lanes, const Channel& channel) {
    for (std::size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i].channel == channel) return static_cast<int>(i);
    return -1;
}

// Fills parallel arrays: entry i of starts, ends, flags and each bubble list belongs to frame i.
// data.lanes must be filled before, since bubble channels are matched against it.
void GatherFrames(sdkhost::AnalyzerHost& host, const ReportOptions& options, ReportData& data) {
    AnalyzerResults& results = *host.GetResults();
    const U64 count = results.GetNumFrames();
    ReportFrames& frames = data.frames;
    frames.starts.reserve(count);
    frames.ends.reserve(count);
    frames.flags.reserve(count);
    std::vector<Channel> channels;
    for (const Channel& channel : sdkhost::Access::Store(results).BubbleChannels()) {
        // Without bubbles the loop ends at its first channel, so channels and frames.bubbles both
        // stay empty and no bubble text is asked for below.
        if (!options.bubbles) break;
        const int lane = LaneOf(data.lanes, channel);
        if (lane < 0) continue;
        // channels and frames.bubbles grow together, and only past the lane check, so index b
        // means the same channel in both.
        channels.push_back(channel);
        frames.bubbles.emplace_back(static_cast<std::size_t>(lane), std::vector<U32>());
        frames.bubbles.back().second.reserve(count);
    }
    for (U64 i = 0; i < count; ++i) {
        if (i % kPollStride == 0) Poll(options);
        const Frame frame = results.GetFrame(i);
        frames.starts.push_back(frame.mStartingSampleInclusive);
        // An end before the start is raised to the start, because FramesJson subtracts the two as
        // unsigned numbers and would wrap. A frame from 500 to 0 is kept as 500 to 500, with
        // length 0.
        frames.ends.push_back(std::max(frame.mEndingSampleInclusive, frame.mStartingSampleInclusive));
        frames.flags.push_back(frame.mFlags);
        if (frame.HasFlag(DISPLAY_AS_ERROR_FLAG)) ++data.summary.errorFrames;
        // Ascending frames, MOSI then MISO of each: the order the plug-in's
        // bubble cache serves cheapest.
        for (std::size_t b = 0; b < channels.size(); ++b)
            frames.bubbles[b].second.push_back(
                data.strings.AddList(host.Bubble(i, channels[b], options.base)));
    }
}

// Splits each channel's markers by type, since a ReportMarkers group carries one type and one
// lane. The map makes the groups of a channel come out in the order of the type's enum values.
void GatherMarkers(const AnalyzerResults& results, ReportData& data) {
    const sdkhost::ResultsStore& store = sdkhost::Access::Store(results);
    for (const Channel& channel : store.MarkerChannels()) {
        std::map<AnalyzerResults::MarkerType, std::vector<U64>> byType;
        const U64 count = store.MarkerCount(channel);
        for (U64 i = 0; i < count; ++i) {
            const sdkhost::MarkerRecord marker = store.GetMarker(channel, i);
            byType[marker.type].push_back(marker.sample);
        }
        // Markers on a channel without a lane count as well; their groups are stored with lane -1.
        data.summary.markers += count;
        for (auto& [type, samples] : byType) {
            // PackDeltas throws on a sample below its predecessor, so each group has to ascend.
            // The check comes first because it is linear and spares sorted groups the sort.
            if (!std::is_sorted(samples.begin(), samples.end())) std::sort(samples.begin(), samples.end());
            data.markers.push_back({LaneOf(data.lanes, channel), type, std::move(samples)});
        }
    }
}

ReportRfFrame RfFrameOf(const trf::RfFrame& frame, StringTable& strings) {
    std::string bytes = rf::HexBytes(frame.bytes);
    // The count of bits is added only when the last byte is not whole: 7 bits append " (7 bits)".
    // A frame without bytes gets no such note, whatever lastBits says.
    if (frame.lastBits != 8 && !frame.bytes.empty())
        bytes += " (" + std::to_string(frame.lastBits) + " bits)";
    std::vector<std::string> errors;
    for (trf::RfError error : frame.errors)
        errors.emplace_back(trf::RfErrorName(error));
    ReportRfFrame out;
    out.start = frame.startSample;
    // Raised to the start as in GatherFrames, because RfJson also takes an unsigned difference.
    out.end = std::max(frame.endSample, frame.startSample);
    out.direction = frame.direction;
    out.protocol = strings.Add(rf::ProtocolName(frame.protocol));
    out.bytes = strings.Add(bytes);
    out.summary = strings.Add(frame.summary);
    out.errors = strings.AddList(errors);
    out.transactions = frame.transactions;
    return out;
}

// The range begins at the finding's own sample and widens over its evidence. A finding at 100 with
// evidence at 140 and 80 gets start 80, end 140 and the marks 80 and 140; its own sample is no
// mark then.
ReportFinding FindingOf(const diag::Finding& f) {
    ReportFinding out;
    out.start = out.end = f.sample;
    for (const std::vector<diag::Evidence>* evidence : {&f.transactions, &f.frames})
        for (const diag::Evidence& e : *evidence) {
            out.start = std::min(out.start, e.sample);
            out.end = std::max(out.end, e.sample);
            out.marks.push_back(e.sample);
        }
    // Without evidence the finding's own sample becomes the one mark, so marks is never empty.
    if (out.marks.empty()) out.marks.push_back(f.sample);
    // Transaction evidence was added before frame evidence, so the joined list need not ascend
    // yet.
    std::sort(out.marks.begin(), out.marks.end());
    out.severity = diag::SeverityName(f.severity);
    out.certainty = diag::CertaintyName(f.certainty);
    out.rule = f.rule;
    out.message = f.message;
    out.advice = f.advice;
    for (const diag::Evidence& e : f.transactions)
        out.transactions.push_back(e.index);
    for (const diag::Evidence& e : f.frames)
        out.frames.push_back(e.index);
    return out;
}

// The first announcement with this label decides. A label that is not announced counts as
// unassigned.
bool Assigned(const AnalyzerSettings& settings, const char* line) {
    for (const sdkhost::ChannelAnnouncement& announced : sdkhost::Access::Channels(settings))
        if (announced.label == line) return announced.used;
    return false;
}

} // namespace

// A single walk over the results serves three uses: it lists the transactions with their frames,
// collects the RF frames and feeds the checker. The same seed goes to the checker's options and to
// the walk's inputs. walked may be null when the caller does not want the walk's count.
std::vector<TransactionFrames> GatherConversation(sdkhost::AnalyzerHost& host, const ReportOptions& options,
                                                  ReportData& data, U64* walked) {
    std::vector<TransactionFrames> transactions;
    diag::Checker checker(CheckerOptionsFor(host, options.seed));
    ConversationInputs inputs;
    inputs.seed = options.seed;
    const U64 read = WalkConversation(
        *host.GetResults(),
        [&](const trf::Transaction& t) {
            // The walk itself is told never to stop, so an interruption gets through only here,
            // once per kPollStride transactions.
            if (transactions.size() % kPollStride == 0) Poll(options);
            transactions.push_back({t.firstFrame, t.lastFrame});
        },
        [&](const trf::RfFrame& frame) { data.rf.push_back(RfFrameOf(frame, data.strings)); }, NeverStop(),
        inputs, &checker);
    if (walked != nullptr) *walked = read;
    // Must follow the walk, which is what fills the checker.
    const diag::Diagnosis diagnosis = DiagnoseBus(host, checker, options.busLines);
    for (const diag::Finding& f : diagnosis.findings)
        data.findings.push_back(FindingOf(f));
    data.verdict = diag::CheckVerdict(diagnosis);
    // The page looks frames up by their starts, and the writer packs those as
    // differences: ascending they must be, whichever order the model
    // completed them in.
    std::vector<U64> order(data.rf.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Frames with equal starts keep the order they were completed in. The comparison reads data.rf
    // by index, so no frame may be moved before the sort is done.
    std::stable_sort(order.begin(), order.end(),
                     [&](U64 a, U64 b) { return data.rf[a].start < data.rf[b].start; });
    std::vector<ReportRfFrame> sorted;
    std::vector<U64> placeOf(order.size());
    // placeOf is the inverse of order. Starts 50, 20, 30 give the order 1, 2, 0 and the places 2,
    // 0, 1, so a finding that named frame 0 names frame 2 afterwards.
    for (std::size_t i = 0; i < order.size(); ++i) {
        placeOf[order[i]] = i;
        sorted.push_back(std::move(data.rf[order[i]]));
    }
    data.rf = std::move(sorted);
    // The findings name frames as the model completed them; the page, by their place.
    for (ReportFinding& f : data.findings)
        for (U64& frame : f.frames)
            if (frame < placeOf.size()) frame = placeOf[frame];
    return transactions;
}

// Entry i is the capture line of lane i, in the order GatherWaveform stores the lanes, as both
// call Lanes on the host's settings and capture.
std::vector<std::size_t> LaneLines(sdkhost::AnalyzerHost& host) {
    std::vector<std::size_t> lines;
    for (const ReportLane& lane : Lanes(*host.GetSettings(), *host.GetCapture()))
        lines.push_back(lane.captureLine);
    return lines;
}

// The summary must already hold trigger and sample rate. The CSV fields are filled in for either
// format, so the caller has to go by panel.format.
PanelRows PanelRowsOf(sdkhost::AnalyzerHost& host, const ReportSummary& summary,
                      const ReportOptions& options) {
    const AnalyzerSettings& settings = *host.GetSettings();
    const bool mosi = Assigned(settings, "MOSI"), miso = Assigned(settings, "MISO");
    PanelRows panel;
    panel.format = mosi && miso ? TranscriptFormat::Transcript : TranscriptFormat::Csv;
    panel.trigger = summary.trigger;
    panel.sampleRate = summary.sampleRate;
    panel.csv = {mosi, miso, ShapeOf(host).bits, options.base};
    panel.blockFrames = options.rowBlockFrames;
    return panel;
}

namespace {

// The panel shows what the plug-in's export would write: the transcript
// with both data lines, else the CSV, whose data fields follow the base.
TranscriptRows GatherTranscript(sdkhost::AnalyzerHost& host, const ReportOptions& options, ReportData& data,
                                const std::vector<TransactionFrames>& transactions) {
    const TranscriptSource source{*host.GetResults(), data.summary.trigger, data.summary.sampleRate,
                                  transactions, options.interrupted};
    const PanelRows panel = PanelRowsOf(host, data.summary, options);
    std::optional<TranscriptRows> rows;
    if (panel.format == TranscriptFormat::Transcript)
        rows = TranscriptRowsOf(source, data.strings);
    else
        rows = CsvRowsOf(source, panel.csv, data.strings);
    // Empty rows are taken as an interrupted run. The next line reads the optional, so Interrupted
    // must not return.
    if (!rows) Interrupted();
    return std::move(*rows);
}

} // namespace

// Fills what needs no walk through the transactions; rfFrames, findings and transcript keep their
// defaults until the second stage.
ReportData GatherWaveform(sdkhost::AnalyzerHost& host, const ReportOptions& options) {
    ReportData data;
    // The report shares ownership of the capture, because the edges are not copied here: the
    // writer reads them from the capture's lines.
    data.capture = host.GetCapture();
    const sdkhost::Capture& capture = *data.capture;
    Analyzer& analyzer = host.GetAnalyzer();
    const AnalyzerSettings& settings = *host.GetSettings();
    AnalyzerResults& results = *host.GetResults();

    ReportSummary& summary = data.summary;
    summary.file = capture.source;
    summary.format = capture.format;
    summary.analyzer = analyzer.GetAnalyzerName();
    summary.sampleRate = analyzer.GetSampleRate();
    summary.sampleCount = capture.sampleCount;
    summary.trigger = analyzer.GetTriggerSample();
    summary.settings = SettingsUsed(settings, capture);
    summary.warnings = capture.warnings;
    summary.packets = results.GetNumPackets();

    // Must come before the frames and markers, which look up their lane numbers in it.
    data.lanes = Lanes(settings, capture);
    if (options.frames) GatherFrames(host, options, data);
    // Taken from the results, so the total holds even when options.frames is off. The counts of
    // error frames and markers, by contrast, stay 0 when their part is not gathered.
    summary.frames = results.GetNumFrames();
    if (options.markers) GatherMarkers(results, data);
    return data;
}

void GatherConversationAndTranscript(sdkhost::AnalyzerHost& host, const ReportOptions& options,
                                     ReportData& data) {
    // The transactions come first because the transcript's source is built from them.
    const std::vector<TransactionFrames> transactions = GatherConversation(host, options, data);
    data.summary.rfFrames = data.rf.size();
    data.transcript = GatherTranscript(host, options, data, transactions);
}

ReportData GatherReport(sdkhost::AnalyzerHost& host, const ReportOptions& options) {
    ReportData data = GatherWaveform(host, options);
    GatherConversationAndTranscript(host, options, data);
    return data;
}

std::size_t LeastLaneBytes(sdkhost::AnalyzerHost& host) {
    const sdkhost::Capture& capture = *host.GetCapture();
    U64 bytes = 0;
    for (const ReportLane& lane : Lanes(*host.GetSettings(), capture)) {
        // A fresh counter for each lane, as the differences of each packed edge list start from
        // zero again. Two lanes on one capture line are counted twice, just as the writer packs
        // the edges once per lane.
        PackedSize edges;
        for (U64 sample : capture.lines[lane.captureLine].transitions)
            edges.AddAscending(sample);
        bytes += edges.JsonChars();
    }
    return static_cast<std::size_t>(bytes);
}

// A floor, not an estimate: bubbles, markers, RF frames, findings and the string table are left
// out. A result below the page limit therefore does not promise that the page will fit.
std::size_t LeastPageDataBytes(sdkhost::AnalyzerHost& host) {
    U64 bytes = LeastLaneBytes(host);
    AnalyzerResults& results = *host.GetResults();
    PackedSize starts, lengths, flags;
    const U64 count = results.GetNumFrames();
    for (U64 i = 0; i < count; ++i) {
        const Frame frame = results.GetFrame(i);
        starts.AddAscending(frame.mStartingSampleInclusive);
        // The same raised end as in GatherFrames, so these are the lengths FramesJson packs.
        lengths.Add(std::max(frame.mEndingSampleInclusive, frame.mStartingSampleInclusive) -
                    frame.mStartingSampleInclusive);
        flags.Add(frame.mFlags);
    }
    // Every packet has a transcript row at least, whose time is a quoted
    // string of a digit, a point and decimals.
    constexpr U64 kLeastRowTime = 10;
    // Each packet adds its least row on top of the packed arrays: 1000 packets add 10000 bytes.
    bytes += starts.JsonChars() + lengths.JsonChars() + flags.JsonChars() +
             results.GetNumPackets() * kLeastRowTime;
    return static_cast<std::size_t>(bytes);
}

} // namespace vornak::view
