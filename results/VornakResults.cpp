#include "results/VornakResults.h"

#include "plugin/Vornak.h"

VornakResults::VornakResults(Vornak* analyzer, VornakSettings* settings)
    : AnalyzerResults(), mSettings(settings), mAnalyzer(analyzer) {}

VornakResults::~VornakResults() = default;

void VornakResults::GenerateBubbleText(U64, Channel&, DisplayBase) { ClearResultStrings(); }

void VornakResults::GenerateExportFile(const char*, DisplayBase, U32) {}

void VornakResults::GenerateFrameTabularText(U64, DisplayBase) { ClearResultStrings(); }

void VornakResults::GeneratePacketTabularText(U64, DisplayBase) {
    ClearResultStrings();
    AddResultString("not supported");
}

void VornakResults::GenerateTransactionTabularText(U64 transaction_id, DisplayBase display_base) {
    GeneratePacketTabularText(transaction_id, display_base);
}
