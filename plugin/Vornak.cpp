#include "plugin/Vornak.h"

namespace {
const char kAnalyzerName[] = "Vornak (1)";
}

const char* VornakAnalyzerName() { return kAnalyzerName; }

Vornak::Vornak() : Analyzer2(), mSettings(new VornakSettings()), mResults(nullptr), mSimulator() {
    SetAnalyzerSettings(mSettings.get());
}

// The worker stops before any member it reads goes away. The members then go
// in reverse declaration order: marker array, simulator, results, settings.
Vornak::~Vornak() { KillThread(); }

U32 Vornak::GetMinimumSampleRateHz() { return 10000; }

const char* Vornak::GetAnalyzerName() const { return VornakAnalyzerName(); }

bool Vornak::NeedsRerun() { return false; }

// The simulator starts at the first request, when the settings it fixes for
// its life are the ones the host chose.
U32 Vornak::GenerateSimulationData(U64 newest_sample_requested, U32 sample_rate,
                                   SimulationChannelDescriptor** simulation_channels) {
    if (!mSimulationReady) {
        mSimulator.Initialize(GetSimulationSampleRate(), mSettings.get());
        mSimulationReady = true;
    }
    return mSimulator.GenerateSimulationData(newest_sample_requested, sample_rate, simulation_channels);
}

void Vornak::SetupResults() {
    std::unique_ptr<VornakResults> results(new VornakResults(this, mSettings.get()));
    mResults = std::move(results);
    SetAnalyzerResults(mResults.get());
    if (mSettings->mMosiChannel != UNDEFINED_CHANNEL)
        mResults->AddChannelBubblesWillAppearOn(mSettings->mMosiChannel);
    if (mSettings->mMisoChannel != UNDEFINED_CHANNEL)
        mResults->AddChannelBubblesWillAppearOn(mSettings->mMisoChannel);
}
