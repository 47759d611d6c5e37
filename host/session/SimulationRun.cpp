/*
 * Drives an analyzer's simulation up to a planned number of samples and turns the result into a
 * capture. RunSimulation converts the last wanted sample to the device rate, asks for data in
 * steps up to that target, and then judges by the line that has got least far. Bad plans and short
 * results end in BadInput before any capture is built.
 */
#include "host/session/SimulationRun.h"

#include <algorithm>
#include <host/Access.h>

#include "host/capture/SimulatedCapture.h"
#include "host/io/Errors.h"

namespace vornak {

namespace {

// The product of a 64-bit sample and a 32-bit rate can need 96 bits, so DeviceSampleFor multiplies
// in this type.
__extension__ typedef unsigned __int128 U128;

// A conversion between two rates can round a target a sample short; a few
// more requests past the end settle that, and more would mean an analyzer
// that does not follow its targets.
constexpr int kExtraRequests = 16;

U64 CoveredUpTo(const SimulationChannelDescriptor* lines, U32 count) {
    U64 covered = ~U64{0};
    for (U32 i = 0; i < count; ++i)
        covered = std::min(covered, lines[i].GetCurrentSampleNumber());
    return covered;
}

} // namespace

// Adding sample_rate - 1 before dividing rounds up: sample 9 at rate 10 with device rate 25 gives
// (225 + 9) / 10 = 23. A sample_rate of zero would divide by zero; RunSimulation refuses it first.
U64 DeviceSampleFor(U64 sample, U32 sample_rate, U32 device_rate) {
    const U128 scaled = static_cast<U128>(sample) * device_rate;
    return static_cast<U64>((scaled + sample_rate - 1) / sample_rate);
}

sdkhost::Capture RunSimulation(sdkhost::AnalyzerHost& host, const SimulationPlan& plan) {
    if (plan.samples == 0 || plan.sampleRate == 0)
        BadInput("a simulation needs at least one sample and a rate");
    const U32 deviceRate = plan.deviceRate != 0 ? plan.deviceRate : plan.sampleRate;
    host.SetSimulationSampleRate(plan.sampleRate);

    const U64 last = plan.samples - 1;
    U64 lastDevice = DeviceSampleFor(last, plan.sampleRate, deviceRate);
    // At least 1, or the targets would never advance. The default plan steps by 100000, so its
    // targets are 100000, 200000 and so on to 900000, then 999999.
    const U64 step = std::max<U64>(1, deviceRate / std::max<U32>(1, plan.requestsPerSecond));
    SimulationChannelDescriptor* lines = nullptr;
    U32 count = 0;
    for (U64 target = std::min(step, lastDevice);; target = std::min(target + step, lastDevice)) {
        if (plan.interrupted && plan.interrupted()) Interrupted();
        count = host.GenerateSimulationData(target, deviceRate, &lines);
        if (plan.progress) plan.progress(target, lastDevice);
        if (target == lastDevice) break;
    }
    for (int extra = 0;
         lines != nullptr && count > 0 && CoveredUpTo(lines, count) < last && extra < kExtraRequests;
         ++extra) {
        lastDevice += step;
        count = host.GenerateSimulationData(lastDevice, deviceRate, &lines);
    }
    if (lines == nullptr || count == 0) BadInput("the plug-in simulated no lines");
    const U64 covered = CoveredUpTo(lines, count);
    if (covered < last)
        BadInput("the plug-in's simulation stops at sample " + std::to_string(covered) + ", short of the " +
                 std::to_string(plan.samples) + " samples asked for");

    const AnalyzerSettings* settings = host.GetSettings();
    static const std::vector<sdkhost::ChannelAnnouncement> kNone;
    return SimulatedCapture(lines, count, settings != nullptr ? sdkhost::Access::Channels(*settings) : kNone,
                            plan.samples, plan.sampleRate);
}

} // namespace vornak
