// Plays the host's side of simulation mode: asks an analyzer for simulated
// lines, in growing steps as a host filling its display would, until a
// number of samples is covered.
#pragma once

#include <functional>
#include <optional>

#include <host/AnalyzerHost.h>
#include <host/Capture.h>

#include "host/capture/CaptureSource.h"
#include "host/capture/SimulatedCapture.h"

namespace vornak {

struct SimulationPlan {
    U64 samples = 1000000;
    U32 sampleRate = 10000000; // of the simulated lines
    U32 deviceRate = 0;        // passed with every request; 0: the same as sampleRate
    // Device samples asked for per request: a hundredth of a second.
    U32 requestsPerSecond = 100;
    // Asked before every request; true stops the run with
    // CommandError (interrupted). None: never.
    std::function<bool()> interrupted;
    // Told after every request: device samples asked for so far, and in all.
    std::function<void(U64, U64)> progress;
};

// The simulation as a capture of exactly plan.samples samples at
// plan.sampleRate, made as a writer takes it: each stretch asks for as much
// more as it needs and takes the transitions out of the plug-in's lines, so
// that they are never all kept. Sets the simulation sample rate when made.
// Throws CommandError (refused input) when the analyzer simulates no lines
// or puts a line where no capture file can hold it (from Header), or stops
// short of the samples or changes its lines midway (from Next, once every
// request the run would make is made); sdkhost::HostError when the plug-in
// fails.
class SimulationSource : public CaptureSource {
  public:
    SimulationSource(sdkhost::AnalyzerHost& host, const SimulationPlan& plan);

    const sdkhost::Capture& Header() override;
    void Next(U64 end, CaptureStretch& stretch) override;

  private:
    // Makes the run's next request; false once it has made them all.
    bool Request();
    U64 Covered() const;

    sdkhost::AnalyzerHost& mHost;
    const SimulationPlan mPlan;
    U32 mDeviceRate = 0;
    U64 mStep = 0;
    U64 mLastDevice = 0; // the device sample the requests aim at
    U64 mTarget = 0;     // of the last request; 0 before the first
    bool mAimed = false; // the requests have reached mLastDevice
    int mExtra = 0;      // requests made past mLastDevice
    SimulationChannelDescriptor* mLines = nullptr;
    U32 mCount = 0;
    std::optional<SimulatedLayout> mLayout;
};

// The whole simulation in memory.
sdkhost::Capture RunSimulation(sdkhost::AnalyzerHost& host, const SimulationPlan& plan);

// The device sample that stands for simulated sample `sample`, rounded up.
U64 DeviceSampleFor(U64 sample, U32 sample_rate, U32 device_rate);

} // namespace vornak
