// An analyzer made in-process, driven through the host's simulation calls,
// and a plain reading of the lines it simulates.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <host/AnalyzerHost.h>

#include "plugin/Vornak.h"

namespace simtest {

constexpr U32 kRate = 10000000; // H, half a bit, is then 5 samples
constexpr U32 kMosi = 0, kMiso = 1, kClock = 2, kEnable = 3;

// What the lines hold after one request.
struct Lines {
    SimulationChannelDescriptor* array = nullptr;
    U32 count = 0;

    std::vector<Channel> Channels() const;
    // Null when no line is on the channel.
    const SimulationChannelDescriptor* On(U32 index) const;
    const std::vector<U64>& TransitionsOn(U32 index) const;
};

// The level of a line at a sample: the initial level, flipped by every
// transition at or before it.
BitState LevelAt(const SimulationChannelDescriptor& line, U64 sample);

// A word as a receiver reads it: bits taken on the sampling edges.
struct ReadWord {
    U64 mosi = 0;
    U64 miso = 0;
    U64 firstEdge = 0;    // the word's first clock edge
    bool selected = true; // enable active at that edge (true without enable)
};

// One analyzer in simulation mode, its host and its settings.
class SimulatedBus {
  public:
    SimulatedBus();
    ~SimulatedBus();
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    VornakSettings& Settings() { return *mSettings; }
    // All four lines on channels kMosi .. kEnable, every mode field default.
    void AssignAllLines();
    // Announces the assigned lines by name, as the settings dialog leaves
    // them: "MOSI", "MISO", "CLOCK", "ENABLE".
    void AnnounceLines();

    // The host sets the simulation rate once, before the first request.
    Lines Request(U64 newest_sample, U32 device_rate = kRate);

    // Reads the lines in the mode the settings hold now: sampling edges
    // grouped into words of the settings' width.
    std::vector<ReadWord> ReadWords(const Lines& lines) const;

    std::unique_ptr<Vornak> mAnalyzer;
    std::unique_ptr<sdkhost::AnalyzerHost> mHost;
    VornakSettings* mSettings = nullptr;
    bool mRateSet = false;
};

class SimulationTest : public ::testing::Test, public SimulatedBus {};

// A scratch folder of its own per test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return (mPath / name).string(); }
    // The names in it, sorted.
    std::vector<std::string> Names() const;

  private:
    std::filesystem::path mPath;
};

} // namespace simtest
