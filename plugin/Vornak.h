// The analyzer object the host creates through the exported functions.
#pragma once

#include <memory>
#include <vector>

#include <Analyzer.h>

#include "results/VornakResults.h"
#include "settings/VornakSettings.h"
#include "simulation/VornakSimulationDataGenerator.h"

class Vornak : public Analyzer2 {
  public:
    Vornak();
    ~Vornak() override;

    void WorkerThread() override;
    U32 GenerateSimulationData(U64 newest_sample_requested, U32 sample_rate,
                               SimulationChannelDescriptor** simulation_channels) override;
    U32 GetMinimumSampleRateHz() override;
    const char* GetAnalyzerName() const override;
    bool NeedsRerun() override;
    void SetupResults() override;

  private:
    // The worker's steps, one pass over the capture.
    void PrepareRun();
    void SkipToEnableActivation();
    bool CheckIdleClock();
    void EndPacket();
    void ReadWord();
    bool EnableCrossing();
    void TakeSample(DataBuilder& mosi, DataBuilder& miso);
    // The word being read: both data words, its first clock edge, and
    // whether it already ends its packet.
    struct Word {
        U64 mosi = 0;
        U64 miso = 0;
        U64 firstEdge = 0;
        bool endOfPacket = false;
    };
    void EmitWord(const Word& word);
    void WalkWithoutDecoding();

    bool mStartOfPacket = false;
    std::unique_ptr<VornakSettings> mSettings;
    std::unique_ptr<VornakResults> mResults;
    bool mSimulationReady = false;
    VornakSimulationDataGenerator mSimulator;
    AnalyzerChannelData* mMosiData = nullptr;
    AnalyzerChannelData* mMisoData = nullptr;
    AnalyzerChannelData* mClockData = nullptr;
    AnalyzerChannelData* mEnableData = nullptr;
    U64 mPosition = 0;
    AnalyzerResults::MarkerType mClockMarker = AnalyzerResults::UpArrow;
    std::vector<U64> mClockMarkerSamples;
};

// The name the plug-in reports, shared by the export and the virtual.
const char* VornakAnalyzerName();
