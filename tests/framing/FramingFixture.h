// Runs a fresh analyzer over a capture and collects what the worker wrote.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <host/AnalyzerHost.h>

#include "BusScript.h"
#include "plugin/Vornak.h"

namespace framingtest {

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
    FramingTest();
    ~FramingTest() override;

    // All four lines assigned, in the mode's clock polarity and enable level;
    // the other mode fields keep their defaults (8 bits, MSB first, CPHA 1).
    void UseMode(const BusMode& mode);
    VornakSettings& Settings() { return *mSettings; }

    // Runs the worker until the data ends and reads back everything.
    Decoded Decode(std::shared_ptr<sdkhost::Capture> capture);

    std::unique_ptr<Vornak> mAnalyzer;
    std::unique_ptr<sdkhost::AnalyzerHost> mHost;
    VornakSettings* mSettings = nullptr;
};

} // namespace framingtest
