/*
 * Models simulated digital lines, each as a start level plus the ascending sample numbers at which
 * the level flips. Advance moves a line's position, Transition flips the level at that position,
 * and TakeTransitions drains the flips recorded so far, so the two sides share one list per line.
 * The group owns a fixed block of lines, hands out pointers into it and can move them all forward
 * in step.
 */
#include "SimulationChannelDescriptor.h"

#include <algorithm>

#include "AnalyzerHelpers.h"
#include "host/Access.h"

SimulationChannelDescriptor::SimulationChannelDescriptor() = default;

SimulationChannelDescriptor::~SimulationChannelDescriptor() = default;

void SimulationChannelDescriptor::SetChannel(const Channel& channel) { mChannel = channel; }

void SimulationChannelDescriptor::SetSampleRate(U32 sample_rate_hz) { mSampleRate = sample_rate_hz; }

void SimulationChannelDescriptor::SetInitialBitState(BitState initial_bit_state) {
    mInitial = initial_bit_state;
    // The current level follows the start only until the line first moves.
    if (mTransitions.empty() && mTaken == 0) mCurrent = initial_bit_state;
}

Channel SimulationChannelDescriptor::GetChannel() const { return mChannel; }

U32 SimulationChannelDescriptor::GetSampleRate() const { return mSampleRate; }

BitState SimulationChannelDescriptor::GetInitialBitState() const { return mInitial; }

BitState SimulationChannelDescriptor::GetCurrentBitState() const { return mCurrent; }

U64 SimulationChannelDescriptor::GetCurrentSampleNumber() const { return mSample; }

// Transitions stay strictly ascending and after sample 0: a change at sample
// 0 is a different initial level, and two changes on one sample cancel.
void SimulationChannelDescriptor::Transition() {
    mCurrent = Invert(mCurrent);
    if (mSample == 0) {
        mInitial = mCurrent;
        return;
    }
    if (!mTransitions.empty() && mTransitions.back() == mSample)
        mTransitions.pop_back();
    else
        mTransitions.push_back(mSample);
}

void SimulationChannelDescriptor::TransitionIfNeeded(BitState bit_state) {
    if (bit_state != mCurrent) Transition();
}

void SimulationChannelDescriptor::Advance(U32 num_samples_to_advance) { mSample += num_samples_to_advance; }

const std::vector<U64>& SimulationChannelDescriptor::GetTransitions() const { return mTransitions; }

// Moves the flips strictly below `sample` to the end of `into`; one exactly at `sample` stays for
// a later call. With flips 3, 8, 12 and sample 8, only 3 moves.
void sdkhost::Access::TakeTransitions(SimulationChannelDescriptor& line, U64 sample, std::vector<U64>& into) {
    std::vector<U64>& held = line.mTransitions;
    const auto end = std::lower_bound(held.begin(), held.end(), sample);
    into.insert(into.end(), held.begin(), end);
    // Counting the drained flips lets SetInitialBitState tell a line that has moved from an
    // untouched one, though both lists may be empty.
    line.mTaken += static_cast<U64>(end - held.begin());
    held.erase(held.begin(), end);
}

// All the lines are allocated up front, so the pointers Add returns stay valid as more are added.
SimulationChannelDescriptorGroup::SimulationChannelDescriptorGroup()
    : mLines(std::make_unique<SimulationChannelDescriptor[]>(kCapacity)) {}

SimulationChannelDescriptorGroup::~SimulationChannelDescriptorGroup() = default;

SimulationChannelDescriptor* SimulationChannelDescriptorGroup::Add(const Channel& channel, U32 sample_rate,
                                                                   BitState initial_bit_state) {
    if (mCount >= kCapacity) AnalyzerHelpers::Assert("too many simulated channels");
    SimulationChannelDescriptor& line = mLines[mCount++];
    line.SetChannel(channel);
    line.SetSampleRate(sample_rate);
    line.SetInitialBitState(initial_bit_state);
    return &line;
}

void SimulationChannelDescriptorGroup::AdvanceAll(U32 num_samples_to_advance) {
    for (U32 i = 0; i < mCount; ++i)
        mLines[i].Advance(num_samples_to_advance);
}

// Only the first GetCount() entries have been set up by Add.
SimulationChannelDescriptor* SimulationChannelDescriptorGroup::GetArray() { return mLines.get(); }

U32 SimulationChannelDescriptorGroup::GetCount() const { return mCount; }
