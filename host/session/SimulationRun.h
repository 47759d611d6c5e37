// Plays the host's side of simulation mode: asks an analyzer for simulated
// lines, in growing steps as a host filling its display would, until a
// number of samples is covered.
#pragma once

#include <functional>

#include <host/AnalyzerHost.h>
#include <host/Capture.h>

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

// Sets the simulation sample rate, makes the requests and returns the lines
// as a capture of exactly plan.samples samples at plan.sampleRate. Throws
// CommandError (refused input) when the analyzer simulates no lines, stops
// short of the samples, or puts a line where no capture file can hold it;
// sdkhost::HostError when the plug-in fails.
sdkhost::Capture RunSimulation(sdkhost::AnalyzerHost& host, const SimulationPlan& plan);

// The device sample that stands for simulated sample `sample`, rounded up.
U64 DeviceSampleFor(U64 sample, U32 sample_rate, U32 device_rate);

} // namespace vornak
