// The CSV export: one row per word frame, without decoding.
#include "framing/FrameFlags.h"
#include <Analyzer.h>

#include "results/CsvRows.h"
#include "results/ExportFile.h"
#include "results/FrameWalk.h"
#include "results/VornakResults.h"
#include "settings/VornakSettings.h"

void VornakResults::WriteCsvExport(const char* file, DisplayBase display_base) {
    ExportFile out(file);
    csv_rows::Layout layout;
    layout.mosi = mSettings->mMosiChannel != UNDEFINED_CHANNEL;
    layout.miso = mSettings->mMisoChannel != UNDEFINED_CHANNEL;
    layout.bits = mSettings->mBitsPerWord;
    layout.base = display_base;
    layout.trigger = mAnalyzer->GetTriggerSample();
    layout.sampleRate = mAnalyzer->GetSampleRate();
    out.Append(csv_rows::kHeader);

    std::string& row = out.Text(); // rows go straight into the file's buffer
    bool cancelled = false;
    const U64 count = WalkFrames(*this, [&](U64 i, U64 known) {
        const Frame frame = GetFrame(i);
        if (frame.HasFlag(FRAME_FLAG_ERROR)) return true;
        csv_rows::AppendRow(row, frame, GetPacketContainingFrameSequential(i), layout);
        // A cancelled export keeps every row made so far, this one included.
        if (UpdateExportProgressAndCheckForCancel(i, known)) return !(cancelled = true);
        out.Commit();
        return true;
    });
    if (!cancelled) UpdateExportProgressAndCheckForCancel(count, count);
    out.Close();
}
