/*
 * Formats frames as text for the results table and chooses the form an export takes. The channel
 * assignment in the settings steers both: with two data lines assigned, a table row shows both
 * values and an export becomes the transcript, while a missing line leaves one value in the row
 * and sends the export to CSV. Word width also comes from the settings at each request.
 */
#include "results/VornakResults.h"

#include <string>

#include <Analyzer.h>

#include "settings/VornakSettings.h"

namespace {

constexpr U32 kTextLength = 128;

} // namespace

VornakResults::VornakResults(Analyzer* analyzer, VornakSettings* settings)
    : AnalyzerResults(), mSettings(settings), mAnalyzer(analyzer) {
    // The bubble caches are per thread and the other texts keep no state.
    AllowConcurrentTextRequests();
}

VornakResults::~VornakResults() = default;

// Adds to the strings already there without clearing them, so a caller can offer several texts in
// turn and must do the clearing itself.
void VornakResults::AddNumberString(U64 number, DisplayBase display_base) {
    char text[kTextLength];
    AnalyzerHelpers::GetNumberString(number, display_base, mSettings->mBitsPerWord, text, kTextLength);
    AddResultString(text);
}

void VornakResults::GenerateExportFile(const char* file, DisplayBase display_base, U32) {
    // Only the channel assignment decides: the transcript needs both lines,
    // whatever the file is called or which export type was picked.
    if (mSettings->mMosiChannel == UNDEFINED_CHANNEL || mSettings->mMisoChannel == UNDEFINED_CHANNEL) {
        WriteCsvExport(file, display_base);
        return;
    }
    WriteTranscriptExport(file);
}

void VornakResults::GenerateFrameTabularText(U64 frame_index, DisplayBase display_base) {
    const Frame frame = GetFrame(frame_index);
    // Result strings add up in the base class, so the texts of the request before must go first.
    ClearResultStrings();
    const bool mosi = mSettings->mMosiChannel != UNDEFINED_CHANNEL;
    const bool miso = mSettings->mMisoChannel != UNDEFINED_CHANNEL;
    const U32 bits = mSettings->mBitsPerWord;
    char text[kTextLength];
    std::string line;
    if (mosi) {
        AnalyzerHelpers::GetNumberString(frame.mData1, display_base, bits, text, kTextLength);
        line += "MOSI: ";
        line += text;
    }
    if (miso) {
        AnalyzerHelpers::GetNumberString(frame.mData2, display_base, bits, text, kTextLength);
        // The separator belongs only between two values: with both lines the row reads "MOSI:
        // 0x12;  MISO: 0x34", with MISO alone "MISO: 0x34".
        line += mosi ? ";  MISO: " : "MISO: ";
        line += text;
    }
    AddResultString(line.c_str());
}

void VornakResults::GeneratePacketTabularText(U64, DisplayBase) {
    ClearResultStrings();
    AddResultString("not supported");
}

void VornakResults::GenerateTransactionTabularText(U64 transaction_id, DisplayBase display_base) {
    GeneratePacketTabularText(transaction_id, display_base);
}
