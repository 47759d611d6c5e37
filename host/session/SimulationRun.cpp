#include "host/session/SimulationRun.h"

#include <algorithm>
#include <host/Access.h>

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

} // namespace

// Adding sample_rate - 1 before dividing rounds up: sample 9 at rate 10 with device rate 25 gives
// (225 + 9) / 10 = 23. A sample_rate of zero would divide by zero; RunSimulation refuses it first.
U64 DeviceSampleFor(U64 sample, U32 sample_rate, U32 device_rate) {
    const U128 scaled = static_cast<U128>(sample) * device_rate;
    return static_cast<U64>((scaled + sample_rate - 1) / sample_rate);
}

SimulationSource::SimulationSource(sdkhost::AnalyzerHost& host, const SimulationPlan& plan)
    : mHost(host), mPlan(plan) {
    if (plan.samples == 0 || plan.sampleRate == 0)
        BadInput("a simulation needs at least one sample and a rate");
    mDeviceRate = plan.deviceRate != 0 ? plan.deviceRate : plan.sampleRate;
    mHost.SetSimulationSampleRate(plan.sampleRate);
    mLastDevice = DeviceSampleFor(plan.samples - 1, plan.sampleRate, mDeviceRate);
    mStep = std::max<U64>(1, mDeviceRate / std::max<U32>(1, plan.requestsPerSecond));
}

bool SimulationSource::Request() {
    if (!mAimed) {
        mTarget = std::min(mTarget + mStep, mLastDevice);
        mAimed = mTarget == mLastDevice;
        if (mPlan.interrupted && mPlan.interrupted()) Interrupted();
        mCount = mHost.GenerateSimulationData(mTarget, mDeviceRate, &mLines);
        if (mPlan.progress) mPlan.progress(mTarget, mLastDevice);
    } else {
        if (mExtra == kExtraRequests) return false;
        ++mExtra;
        if (mPlan.interrupted && mPlan.interrupted()) Interrupted();
        mCount = mHost.GenerateSimulationData(mLastDevice + mStep * static_cast<U64>(mExtra), mDeviceRate,
                                              &mLines);
    }
    // The file's lines were fixed by the first requests.
    if (mLayout && (mLines == nullptr || mCount != mLayout->lineOf.size()))
        BadInput("the plug-in's simulation changed its lines between two requests");
    return true;
}

U64 SimulationSource::Covered() const {
    U64 covered = ~U64{0};
    for (U32 i = 0; i < mCount; ++i)
        covered = std::min(covered, mLines[i].GetCurrentSampleNumber());
    return mLines != nullptr ? covered : 0;
}

// The lines' initial levels are final once each line has left sample 0.
const sdkhost::Capture& SimulationSource::Header() {
    if (mLayout) return mLayout->header;
    while ((mLines == nullptr || mCount == 0 || Covered() == 0) && Request()) {
    }
    if (mLines == nullptr || mCount == 0) BadInput("the plug-in simulated no lines");
    const AnalyzerSettings* settings = mHost.GetSettings();
    static const std::vector<sdkhost::ChannelAnnouncement> kNone;
    mLayout =
        LayOutSimulation(mLines, mCount, settings != nullptr ? sdkhost::Access::Channels(*settings) : kNone,
                         mPlan.samples, mPlan.sampleRate);
    return mLayout->header;
}

// Below the sample every line has reached, nothing changes any more. The
// last stretch takes what the lines hold, as a host that stops asking does.
void SimulationSource::Next(U64 end, CaptureStretch& stretch) {
    Header();
    const U64 last = mPlan.samples - 1;
    while (Covered() < std::min(end, last))
        if (!Request())
            BadInput("the plug-in's simulation stops at sample " + std::to_string(Covered()) +
                     ", short of the " + std::to_string(mPlan.samples) + " samples asked for");
    stretch.end = end;
    stretch.transitions.resize(mLayout->header.lines.size());
    for (std::vector<U64>& line : stretch.transitions)
        line.clear();
    for (U32 i = 0; i < mCount; ++i)
        sdkhost::Access::TakeTransitions(mLines[i], end, stretch.transitions[mLayout->lineOf[i]]);
}

sdkhost::Capture RunSimulation(sdkhost::AnalyzerHost& host, const SimulationPlan& plan) {
    SimulationSource source(host, plan);
    return CollectCapture(source);
}

} // namespace vornak
