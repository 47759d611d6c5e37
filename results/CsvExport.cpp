// The CSV export: one row per word frame, without decoding.
#include <string>

#include "framing/FrameFlags.h"
#include <Analyzer.h>

#include "results/ExportFile.h"
#include "results/FrameWalk.h"
#include "results/VornakResults.h"
#include "settings/VornakSettings.h"

namespace {

// Names the four fields every row holds.
constexpr const char* kCsvHeader = "Time [s],Packet ID,MOSI,MISO\n";

constexpr U32 kTextLength = 128;

} // namespace

void VornakResults::WriteCsvExport(const char* file, DisplayBase display_base) {
    ExportFile out(file);
    const U64 trigger = mAnalyzer->GetTriggerSample();
    const U32 rate = mAnalyzer->GetSampleRate();
    out.Append(kCsvHeader);

    const bool mosi = mSettings->mMosiChannel != UNDEFINED_CHANNEL;
    const bool miso = mSettings->mMisoChannel != UNDEFINED_CHANNEL;
    const U32 bits = mSettings->mBitsPerWord;
    char text[kTextLength];
    std::string& row = out.Text(); // rows go straight into the file's buffer
    bool cancelled = false;
    const U64 count = WalkFrames(*this, [&](U64 i, U64 known) {
        const Frame frame = GetFrame(i);
        if (frame.HasFlag(FRAME_FLAG_ERROR)) return true;
        AnalyzerHelpers::GetTimeString(frame.mStartingSampleInclusive, trigger, rate, text, kTextLength);
        row += text;
        row += ',';
        const U64 packet = GetPacketContainingFrameSequential(i);
        if (packet != ~U64{0}) row += std::to_string(packet);
        row += ',';
        if (mosi) {
            AnalyzerHelpers::GetNumberString(frame.mData1, display_base, bits, text, kTextLength);
            row += text;
        }
        row += ',';
        if (miso) {
            AnalyzerHelpers::GetNumberString(frame.mData2, display_base, bits, text, kTextLength);
            row += text;
        }
        row += '\n';
        // A cancelled export keeps every row made so far, this one included.
        if (UpdateExportProgressAndCheckForCancel(i, known)) return !(cancelled = true);
        out.Commit();
        return true;
    });
    if (!cancelled) UpdateExportProgressAndCheckForCancel(count, count);
    out.Close();
}
