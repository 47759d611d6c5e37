#include "host/session/DecodeOutputs.h"

#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <host/Access.h>

#include "host/io/Errors.h"
#include "host/io/OutputFile.h"
#include "host/io/ProgressBar.h"
#include "host/session/FrameTexts.h"
#include "host/session/PartedTranscript.h"
#include "host/session/PluginContract.h"
#include "results/CsvRows.h"
#include "results/FrameWalk.h"
#include "results/TranscriptWriter.h"

namespace vornak {

namespace {

// Progress calls between two looks at the clock for the bar.
constexpr U64 kProgressStride = 1024;

U64 FrameCount(sdkhost::AnalyzerHost& host) {
    const AnalyzerResults* results = host.GetResults();
    return results == nullptr ? 0 : results->GetNumFrames();
}

// Keeps the CSV's header and the rows of the packets asked for; the packet
// is the second field of a row, empty outside every packet.
OutputFile::LineFilter CsvPackets(const PacketRange& packets) {
    return [packets, header = true](std::string_view row) mutable {
        if (std::exchange(header, false)) return true;
        const std::size_t comma = row.find(',');
        if (comma == std::string_view::npos) return false;
        const std::size_t next = row.find(',', comma + 1);
        const std::string packet(
            row.substr(comma + 1, next == std::string_view::npos ? next : next - comma - 1));
        return !packet.empty() && packets.Holds(std::strtoull(packet.c_str(), nullptr, 10));
    };
}

bool WriteExport(sdkhost::AnalyzerHost& host, OutputFile& out, DisplayBase base,
                 const std::optional<PacketRange>& packets, const StopToken& stop, bool bars, U64& walked) {
    bool finished = false;
    ProgressBar bar(bars, FrameCount(host), "exporting");
    U64 calls = 0;
    // The export says how far it has walked as it goes; the furthest is
    // where its walk ended.
    const sdkhost::ExportProgress progress = [&](U64 done, U64) {
        walked = std::max(walked, done);
        if (++calls % kProgressStride == 0) bar.Update(done);
        return stop.Requested();
    };
    const std::string path = out.WritePath(packets ? CsvPackets(*packets) : OutputFile::LineFilter());
    try {
        finished = host.Export(path, base, contract::kExportUserId, progress);
    } catch (const sdkhost::HostError& e) {
        // A failure to write on what the export wrote (a reader of standard
        // output gone away) is the one to tell.
        out.EndWritePath();
        // The SDK names the file it was given; the user knows only the target.
        std::string reason = e.what();
        const std::string staged = "cannot write " + path + ": ";
        if (reason.compare(0, staged.size(), staged) == 0) reason.erase(0, staged.size());
        WriteFailure("cannot write " + out.Name() + ": " + reason);
    }
    out.EndWritePath();
    // A cancelled export still ends on a whole line; those lines are kept.
    return finished;
}

// The transcript's text into an output, in large pieces, or line by line
// for a reader who follows the output as it grows.
class OutputSink : public TranscriptSink {
  public:
    OutputSink(OutputFile& out, bool lineByLine) : mOut(out), mLineByLine(lineByLine) {}
    std::string& Text() override { return mText; }
    void Commit() override {
        mCommitted = mText.size();
        if (mCommitted < kPiece && !(mLineByLine && mCommitted > 0)) return;
        mOut.Write(mText);
        if (mLineByLine) mOut.WriteThrough();
        mText.clear();
        mCommitted = 0;
    }
    void DropUncommitted() override { mText.resize(mCommitted); }
    // The whole steps go out; a step a cancel cut does not.
    void Finish() {
        mText.resize(mCommitted);
        mOut.Write(mText);
        mText.clear();
    }

  private:
    static constexpr std::size_t kPiece = std::size_t{64} << 10;
    OutputFile& mOut;
    const bool mLineByLine;
    std::string mText;
    std::size_t mCommitted = 0;
};

// Both data lines give the transcript; the CSV's times are exact already.
bool WritesTranscript(sdkhost::AnalyzerHost& host) {
    const contract::AssignedLines lines(host.GetSettings());
    return lines.Has(contract::SpiLine::Mosi) && lines.Has(contract::SpiLine::Miso);
}

// The transcript written by the host, with the same walk as the plug-in's
// export: for exact times (from the sample numbers alone) or for some of
// the packets (the intervals stay those of the whole transcript).
bool WriteHostTranscript(sdkhost::AnalyzerHost& host, OutputFile& out, bool exact,
                         const std::optional<PacketRange>& packets, const StopToken& stop, bool bars,
                         bool lineByLine, U64& walked) {
    bool finished = false;
    {
        OutputSink sink(out, lineByLine);
        ProgressBar bar(bars, FrameCount(host), "exporting");
        U64 calls = 0;
        TranscriptClock clock;
        clock.trigger = host.GetAnalyzer().GetTriggerSample();
        clock.sampleRate = host.GetAnalyzer().GetSampleRate();
        clock.exact = exact;
        AnalyzerResults& results = *host.GetResults();
        TranscriptFilter keep;
        if (packets)
            keep = [&results, &packets](U64 frame) {
                const U64 packet = results.GetPacketContainingFrameSequential(frame);
                return Keeps(packets, packet);
            };
        finished = WriteTranscript(
            results, sink, clock,
            [&](U64 done, U64) {
                walked = std::max(walked, done);
                if (++calls % kProgressStride == 0) bar.Update(done);
                return stop.Requested();
            },
            keep);
        sink.Finish();
    }
    return finished;
}

// Writes the texts of the frames kept by one walk, stopping on Ctrl-C after
// a whole line, or in stretches at once while following the worker.
bool WriteFrameTexts(const WalkContext& walk, OutputFile& out, const char* stage, const FrameText& textOf,
                     U64& walked) {
    AnalyzerResults& results = *walk.host.GetResults();
    const std::optional<PacketRange>& packets = walk.options.packets;
    if (walk.threads != 1)
        return WritePartedFrameTexts(results, out, textOf, packets, {walk.threads, walk.stretchFrames},
                                     walk.stop, walked);
    bool finished = true;
    {
        ProgressBar bar(walk.bars, FrameCount(walk.host), stage);
        std::string text;
        walked = WalkFrames(results, [&](U64 frame, U64) {
            if (walk.stop.Requested()) return finished = false;
            const U64 packet = results.GetPacketContainingFrameSequential(frame);
            if (!Keeps(packets, packet)) return true;
            text.clear();
            textOf(frame, packet, text);
            out.Write(text);
            if (frame % kProgressStride == 0) bar.Update(frame);
            return true;
        });
    }
    return finished;
}

} // namespace

void ApplyTrigger(sdkhost::AnalyzerHost& host, const std::optional<U64>& trigger) {
    if (!trigger) return;
    const auto capture = host.GetCapture();
    const U64 length = capture ? capture->sampleCount : 0;
    if (*trigger > length)
        BadInput("--trigger " + std::to_string(*trigger) + " lies past the capture's end: it has " +
                 std::to_string(length) + " samples, so the trigger is a sample number from 0 to " +
                 std::to_string(length));
    host.SetTriggerSample(*trigger);
}

bool WriteBubbles(const WalkContext& walk, OutputFile& out, U64& walked) {
    return WriteFrameTexts(walk, out, "writing bubbles", BubblesText(walk.host, walk.options.base), walked);
}

bool WriteTabular(const WalkContext& walk, OutputFile& out, U64& walked) {
    return WriteFrameTexts(walk, out, "writing tabular text", TabularText(walk.host, walk.options.base),
                           walked);
}

bool WriteExportWalk(const WalkContext& walk, OutputFile& out, bool lineByLine, U64& walked) {
    const OutputOptions& o = walk.options;
    // A reader who follows standard output line by line gets each line as
    // soon as one walk can give it; otherwise stretches are written at once.
    if (walk.threads != 1 && !lineByLine && WritesTranscript(walk.host)) {
        PartedTranscriptOptions parted;
        parted.clock.trigger = walk.host.GetAnalyzer().GetTriggerSample();
        parted.clock.sampleRate = walk.host.GetAnalyzer().GetSampleRate();
        parted.clock.exact = o.exactTimes;
        parted.packets = o.packets;
        parted.threads = walk.threads;
        parted.stretchFrames = walk.stretchFrames;
        return WritePartedTranscript(*walk.host.GetResults(), out, parted, walk.stop, walked);
    }
    if (walk.threads != 1 && !lineByLine) {
        // The CSV as the plug-in's export writes it, its rows made by the
        // same code.
        out.Write(csv_rows::kHeader);
        return WriteFrameTexts(walk, out, "exporting", CsvText(walk.host, o.base), walked);
    }
    if ((o.exactTimes || o.packets || lineByLine) && WritesTranscript(walk.host))
        return WriteHostTranscript(walk.host, out, o.exactTimes, o.packets, walk.stop, walk.bars, lineByLine,
                                   walked);
    return WriteExport(walk.host, out, o.base, o.packets, walk.stop, walk.bars, walked);
}

} // namespace vornak
