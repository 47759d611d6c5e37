// The results object: bubble and tabular texts and exports over the frames
// the worker writes.
#pragma once

#include <AnalyzerHelpers.h>
#include <AnalyzerResults.h>

class Vornak;
class VornakSettings;

class VornakResults : public AnalyzerResults {
  public:
    VornakResults(Vornak* analyzer, VornakSettings* settings);
    ~VornakResults() override;

    void GenerateBubbleText(U64 frame_index, Channel& channel, DisplayBase display_base) override;
    void GenerateExportFile(const char* file, DisplayBase display_base, U32 export_type_user_id) override;
    void GenerateFrameTabularText(U64 frame_index, DisplayBase display_base) override;
    void GeneratePacketTabularText(U64 packet_id, DisplayBase display_base) override;
    void GenerateTransactionTabularText(U64 transaction_id, DisplayBase display_base) override;

  private:
    VornakSettings* mSettings;
    Vornak* mAnalyzer;
};
