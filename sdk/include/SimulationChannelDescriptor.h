// Simulated lines: recorded as an initial level plus transition samples.
#pragma once

#include <memory>
#include <vector>

#include "SdkTypes.h"

namespace sdkhost {
class Access;
} // namespace sdkhost

class SDK_API SimulationChannelDescriptor {
  public:
    SimulationChannelDescriptor();
    ~SimulationChannelDescriptor();

    void SetChannel(const Channel& channel);
    void SetSampleRate(U32 sample_rate_hz);
    void SetInitialBitState(BitState initial_bit_state);

    Channel GetChannel() const;
    U32 GetSampleRate() const;
    BitState GetInitialBitState() const;
    BitState GetCurrentBitState() const;
    U64 GetCurrentSampleNumber() const;

    void Transition();
    void TransitionIfNeeded(BitState bit_state);
    void Advance(U32 num_samples_to_advance);

    // Host side: every transition so far that the host has not taken out,
    // ascending.
    const std::vector<U64>& GetTransitions() const;

  private:
    // The host takes the settled transitions out as it writes them.
    friend class sdkhost::Access;
    Channel mChannel;
    U32 mSampleRate = 0;
    BitState mInitial = BIT_LOW;
    BitState mCurrent = BIT_LOW;
    U64 mSample = 0;
    std::vector<U64> mTransitions;
    U64 mTaken = 0; // transitions the host has taken out
};

// Owns a fixed-capacity array of lines, so that pointers to lines and the
// array handed to the host never move.
class SDK_API SimulationChannelDescriptorGroup {
  public:
    static constexpr U32 kCapacity = 64;

    SimulationChannelDescriptorGroup();
    ~SimulationChannelDescriptorGroup();
    SimulationChannelDescriptorGroup(const SimulationChannelDescriptorGroup&) = delete;
    SimulationChannelDescriptorGroup& operator=(const SimulationChannelDescriptorGroup&) = delete;

    SimulationChannelDescriptor* Add(const Channel& channel, U32 sample_rate, BitState initial_bit_state);
    void AdvanceAll(U32 num_samples_to_advance);
    SimulationChannelDescriptor* GetArray();
    U32 GetCount() const;

  private:
    std::unique_ptr<SimulationChannelDescriptor[]> mLines;
    U32 mCount = 0;
};
