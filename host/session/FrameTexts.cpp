/*
 * Makes the text of single frames as bubbles, tabular lines or CSV rows, and writes it for a whole
 * run in stretches. BubblesText, TabularText and CsvText each return a function that appends one
 * frame's text; WritePartedFrameTexts hands it to WriteParted, which calls it through
 * FrameTextStretches. Those functions refer to the host or its results without owning them, so
 * these must outlive them.
 */
#include "host/session/FrameTexts.h"

#include <utility>
#include <vector>

#include <host/Access.h>
#include <host/ResultsStore.h>
#include <nlohmann/json.hpp>

#include "host/session/CaptureNotes.h"
#include "host/session/PluginContract.h"
#include "results/CsvRows.h"

namespace vornak {

namespace {

class FrameTextStretches : public StretchWriter {
  public:
    FrameTextStretches(const AnalyzerResults& results, OutputFile& out, const FrameText& text,
                       const std::optional<PacketRange>& packets)
        : mResults(results), mOut(out), mText(text), mPackets(packets) {}

    // Const because stretches may be written at once: it touches only the text it was given and
    // leaves the output to Join.
    bool Write(const TranscriptStretch& stretch, const StopToken& stop, std::string& text,
               std::any&) const override {
        // Made anew for each stretch, so threads share no position in the packets; the loop asks
        // it for frames in rising order.
        PacketsInOrder packets(mResults);
        // The end is exclusive: a stretch from 100 to 200 covers frames 100 to 199.
        for (U64 frame = stretch.first; frame < stretch.end; ++frame) {
            // Checked between frames, so a stop never leaves half a frame's text behind.
            if (stop.Requested()) return false;
            const U64 packet = packets.Of(frame);
            if (Keeps(mPackets, packet)) mText(frame, packet, text);
        }
        return true;
    }

    void Join(std::string& text, std::any&) override { mOut.Write(text); }

  private:
    const AnalyzerResults& mResults;
    OutputFile& mOut;
    const FrameText& mText;
    const std::optional<PacketRange>& mPackets;
};

} // namespace

FrameText BubblesText(sdkhost::AnalyzerHost& host, DisplayBase base) {
    // The data lines that carry bubbles, MOSI first, as the settings assign them.
    std::vector<std::pair<Channel, std::string>> lines;
    // The lines and labels are looked up once and copied into the function, so later changes to
    // the settings do not reach it. With only MOSI assigned a frame gives one line, with both two,
    // with neither none.
    const contract::AssignedLines assigned(host.GetSettings());
    for (const contract::SpiLine line : {contract::SpiLine::Mosi, contract::SpiLine::Miso})
        if (assigned.Has(line)) lines.emplace_back(*assigned.Of(line), assigned.LabelOn(*assigned.Of(line)));
    return [&host, base, lines](U64 frame, U64, std::string& text) {
        for (const auto& [channel, name] : lines) {
            nlohmann::ordered_json line;
            line["frame"] = frame;
            line["channel"] = name;
            line["strings"] = host.Bubble(frame, channel, base);
            text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            text += '\n';
        }
    };
}

FrameText TabularText(sdkhost::AnalyzerHost& host, DisplayBase base) {
    return [&host, base](U64 frame, U64, std::string& text) {
        const std::vector<std::string> strings = host.FrameTabular(frame, base);
        // Tabs go between strings only, and a frame without strings still gets its empty line.
        for (std::size_t i = 0; i < strings.size(); ++i) {
            if (i > 0) text += '\t';
            text += strings[i];
        }
        text += '\n';
    };
}

FrameText CsvText(sdkhost::AnalyzerHost& host, DisplayBase base) {
    const contract::AssignedLines assigned(host.GetSettings());
    csv_rows::Layout layout;
    layout.mosi = assigned.Has(contract::SpiLine::Mosi);
    layout.miso = assigned.Has(contract::SpiLine::Miso);
    layout.bits = ShapeOf(host).bits;
    layout.base = base;
    layout.trigger = host.GetAnalyzer().GetTriggerSample();
    layout.sampleRate = host.GetAnalyzer().GetSampleRate();
    // The results are dereferenced here, so they must exist before CsvText is called.
    const AnalyzerResults& results = *host.GetResults();
    return [&results, layout](U64 frame, U64 packet, std::string& text) {
        csv_rows::AppendRow(text, results.GetFrame(frame), packet, layout);
    };
}

bool WritePartedFrameTexts(const AnalyzerResults& results, OutputFile& out, const FrameText& text,
                           const std::optional<PacketRange>& packets, const PartedOptions& options,
                           const StopToken& stop, U64& walked) {
    FrameTextStretches writer(results, out, text, packets);
    return WriteParted(results, writer, options, stop, walked);
}

} // namespace vornak
