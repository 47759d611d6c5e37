#include "simulation/VornakSimulationDataGenerator.h"

#include "plugin/Vornak.h"

VornakSimulationDataGenerator::VornakSimulationDataGenerator() = default;
VornakSimulationDataGenerator::~VornakSimulationDataGenerator() = default;

void VornakSimulationDataGenerator::Initialize(U32 simulation_sample_rate, VornakSettings* settings) {
    mSampleRate = simulation_sample_rate;
    mSettings = settings;
}

U32 VornakSimulationDataGenerator::GenerateSimulationData(U64, U32, SimulationChannelDescriptor** simulation_channels) {
    *simulation_channels = mLines.GetArray();
    return mLines.GetCount();
}

void VornakSimulationDataGenerator::EmitWordCpha0(U64, U64) {}
void VornakSimulationDataGenerator::EmitWordCpha1(U64, U64) {}

U32 Vornak::GenerateSimulationData(U64 newest_sample_requested, U32 sample_rate,
                                   SimulationChannelDescriptor** simulation_channels) {
    if (!mSimulationReady) {
        mSimulator.Initialize(GetSimulationSampleRate(), mSettings.get());
        mSimulationReady = true;
    }
    return mSimulator.GenerateSimulationData(newest_sample_requested, sample_rate, simulation_channels);
}
