// The SDK's results object with its text operations doing nothing, for
// tests that lay frames down by hand and read them back.
#pragma once

#include <AnalyzerResults.h>

namespace testsupport {

class StubResults : public AnalyzerResults {
  public:
    void GenerateBubbleText(U64, Channel&, DisplayBase) override {}
    void GenerateExportFile(const char*, DisplayBase, U32) override {}
    void GenerateFrameTabularText(U64, DisplayBase) override {}
    void GeneratePacketTabularText(U64, DisplayBase) override {}
    void GenerateTransactionTabularText(U64, DisplayBase) override {}
};

} // namespace testsupport
