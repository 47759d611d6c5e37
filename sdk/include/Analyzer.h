// Base classes of an analyzer, the object the host creates through the
// plug-in's exported functions.
#pragma once

#include <memory>

#include "AnalyzerChannelData.h"
#include "AnalyzerResults.h"
#include "AnalyzerSettings.h"
#include "SdkTypes.h"
#include "SimulationChannelDescriptor.h"

namespace sdkhost {
struct AnalyzerContext;
class Access;
} // namespace sdkhost

class SDK_API Analyzer {
  public:
    Analyzer();
    virtual ~Analyzer();
    Analyzer(const Analyzer&) = delete;
    Analyzer& operator=(const Analyzer&) = delete;

    virtual void WorkerThread() = 0;
    virtual U32 GenerateSimulationData(U64 newest_sample_requested, U32 sample_rate,
                                       SimulationChannelDescriptor** simulation_channels) = 0;
    virtual U32 GetMinimumSampleRateHz() = 0;
    virtual const char* GetAnalyzerName() const = 0;
    virtual bool NeedsRerun() = 0;

    // Ownership of both objects stays with the analyzer.
    void SetAnalyzerSettings(AnalyzerSettings* settings);
    void SetAnalyzerResults(AnalyzerResults* results);

    // The host's reader of a captured line; owned by the host. Valid during a
    // run of the worker.
    AnalyzerChannelData* GetAnalyzerChannelData(const Channel& channel);
    // Also ends the worker, like CheckIfThreadShouldExit, once a stop is asked.
    void ReportProgress(U64 sample_number);
    // Ends the worker (AnalyzerWorkerExit) when the host has asked it to stop.
    void CheckIfThreadShouldExit();
    // Asks the worker thread to stop and waits for it; from the worker thread
    // itself it only asks.
    void KillThread();

    U32 GetSampleRate();
    U32 GetSimulationSampleRate();
    U64 GetTriggerSample();

  private:
    // The context reaches the host through it.
    friend class sdkhost::Access;
    std::unique_ptr<sdkhost::AnalyzerContext> mContext;
};

class SDK_API Analyzer2 : public Analyzer {
  public:
    Analyzer2();
    ~Analyzer2() override;
    virtual void SetupResults();
};
