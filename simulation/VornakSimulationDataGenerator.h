// Simulated SPI traffic for the host's simulation mode: endless transactions
// of four counting words, framed by the enable line.
#pragma once

#include <AnalyzerHelpers.h>
#include <SimulationChannelDescriptor.h>

class VornakSettings;

class VornakSimulationDataGenerator {
  public:
    VornakSimulationDataGenerator();
    ~VornakSimulationDataGenerator();
    VornakSimulationDataGenerator(const VornakSimulationDataGenerator&) = delete;
    VornakSimulationDataGenerator& operator=(const VornakSimulationDataGenerator&) = delete;

    // Fixes the lines, their rate and their idle levels for the generator's
    // whole life; later settings changes to those never reach it.
    void Initialize(U32 simulation_sample_rate, VornakSettings* settings);
    U32 GenerateSimulationData(U64 newest_sample_requested, U32 sample_rate,
                               SimulationChannelDescriptor** simulation_channels);

  private:
    void EmitTransaction();
    void EmitWordCpha0(U64 mosi_value, U64 miso_value);
    void EmitWordCpha1(U64 mosi_value, U64 miso_value);
    U32 BitsToClock() const;
    void SetDataLines(BitState mosi, BitState miso);
    void EndWord();
    void Advance(double half_periods);

    VornakSettings* mSettings = nullptr;
    U32 mSampleRate = 0;
    U64 mNextValue = 0;
    ClockGenerator mBitClock;
    SimulationChannelDescriptorGroup mLines;
    SimulationChannelDescriptor* mMisoLine = nullptr;
    SimulationChannelDescriptor* mMosiLine = nullptr;
    SimulationChannelDescriptor* mClockLine = nullptr;
    SimulationChannelDescriptor* mEnableLine = nullptr;
};
