// A minimal analyzer for exercising the SDK on its own: every plug-in
// operation is a replaceable function, so a test scripts exactly the calls
// it needs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <Analyzer.h>
#include <AnalyzerHelpers.h>

namespace sdktest {

// Small plug-in classes for tests: the analyzer owns its settings for its whole life and creates
// its results in SetupResults, registering both with the base class. Overrides that a test may
// script forward to std::function members that do nothing by default, while the others give fixed
// answers.
class FakeResults : public AnalyzerResults {
  public:
    std::function<void(U64, Channel&, DisplayBase)> bubble = [](U64, Channel&, DisplayBase) {};
    std::function<void(const char*, DisplayBase, U32)> exportFile = [](const char*, DisplayBase, U32) {};

    void GenerateBubbleText(U64 frame_index, Channel& channel, DisplayBase display_base) override {
        bubble(frame_index, channel, display_base);
    }
    void GenerateExportFile(const char* file, DisplayBase display_base, U32 export_type_user_id) override {
        exportFile(file, display_base, export_type_user_id);
    }
    void GenerateFrameTabularText(U64 frame_index, DisplayBase) override {
        AddResultString("frame ", std::to_string(frame_index).c_str());
    }
    void GeneratePacketTabularText(U64, DisplayBase) override {}
    void GenerateTransactionTabularText(U64, DisplayBase) override {}
};

class FakeSettings : public AnalyzerSettings {
  public:
    std::function<void(const char*)> load = [](const char*) {};

    bool SetSettingsFromInterfaces() override { return true; }
    void LoadSettings(const char* settings) override { load(settings); }
    const char* SaveSettings() override { return SetReturnString("saved"); }
};

class FakeAnalyzer : public Analyzer2 {
  public:
    // Members are constructed before this body runs, so the base class receives a pointer to a
    // finished settings object.
    FakeAnalyzer() { SetAnalyzerSettings(&mSettings); }
    // The thread is ended here, while worker, mSettings and mResults still exist; by the time the
    // base destructor runs they are gone, and so is the WorkerThread override.
    ~FakeAnalyzer() override { KillThread(); }

    std::function<void(FakeAnalyzer&)> worker = [](FakeAnalyzer&) {};

    void WorkerThread() override { worker(*this); }
    U32 GenerateSimulationData(U64, U32, SimulationChannelDescriptor**) override { return 0; }
    U32 GetMinimumSampleRateHz() override { return 1; }
    const char* GetAnalyzerName() const override { return "fake"; }
    bool NeedsRerun() override { return false; }
    void SetupResults() override {
        // A second call destroys the previous results along with the functions set on them, so
        // references taken from Results() do not outlive it.
        mResults = std::make_unique<FakeResults>();
        SetAnalyzerResults(mResults.get());
    }

    // Requires SetupResults to have run, as mResults is null until then.
    FakeResults& Results() { return *mResults; }
    FakeSettings& Settings() { return mSettings; }

  private:
    FakeSettings mSettings;
    std::unique_ptr<FakeResults> mResults;
};

} // namespace sdktest
