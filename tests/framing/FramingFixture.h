// Runs a fresh analyzer over a capture and collects what the worker wrote.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace framingtest {

using testsupport::SpiMode;
using testsupport::SpiWaveform;

constexpr U64 kNoPacket = ~U64{0};

struct Decoded {
    std::vector<Frame> frames;
    std::vector<U64> packetOf; // per frame, kNoPacket outside every packet
    std::vector<sdkhost::MarkerRecord> clockMarkers;
    std::vector<sdkhost::MarkerRecord> otherMarkers;
    U64 packets = 0;
    sdkhost::WorkerState state = sdkhost::WorkerState::Idle;

    std::vector<U64> Mosi() const;
    std::vector<U8> Flags() const;
    // Sampling-edge markers only (types 4 and 5), and error squares only.
    std::vector<U64> ClockMarkerSamples() const;
    std::vector<U64> ErrorMarkerSamples() const;
};

class FramingTest : public ::testing::Test {
  protected:
    // All four lines assigned and the mode written into the settings.
    FramingTest() { mUnderTest.UseSpi(SpiMode()); }

    void UseMode(const SpiMode& mode) { mUnderTest.UseSpi(mode); }
    VornakSettings& Settings() { return mUnderTest.Settings(); }

    // Runs the worker until the data ends and reads back everything.
    Decoded Decode(std::shared_ptr<sdkhost::Capture> capture);

    testsupport::AnalyzerUnderTest mUnderTest;
};

} // namespace framingtest
