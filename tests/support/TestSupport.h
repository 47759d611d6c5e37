// Shared helpers for the test programs: synthetic captures, an SPI waveform
// builder that follows the SPI mode exactly, and running an analyzer made in
// process (no dlopen) through the SDK's host API.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <host/AnalyzerHost.h>
#include <host/Capture.h>

#include "plugin/Vornak.h"

namespace testsupport {

// One line from its initial level and its transitions (ascending, each in
// 1 .. sampleCount-1).
sdkhost::CaptureLine MakeLine(std::string name, BitState initial, std::vector<U64> transitions);

// One line from a level per sample, for tiny cases: "0011101". Blanks, '_'
// and '|' are skipped, so "0011 1010" reads as eight samples.
sdkhost::CaptureLine LineFromLevels(std::string name, const std::string& levels);
// The number of samples a level string stands for.
U64 SamplesIn(const std::string& levels);

std::shared_ptr<sdkhost::Capture> MakeCapture(std::vector<sdkhost::CaptureLine> lines, U64 sample_count,
                                              U32 sample_rate = 1000000, U64 trigger_sample = 0);

// The SPI mode a waveform is drawn in. `cpha` 0: data is valid at the
// leading clock edge (it changes at trailing edges and before the first
// edge); 1: data changes at the leading edge and is sampled at the trailing
// one. `halfPeriod` is the number of samples between two clock edges.
struct SpiMode {
    U32 bits = 8;
    AnalyzerEnums::ShiftOrder order = AnalyzerEnums::MsbFirst;
    BitState cpol = BIT_LOW;
    U32 cpha = 1;
    BitState enableActive = BIT_LOW;
    U64 halfPeriod = 4;
};

// What one word of the waveform looks like on the wire, for assertions.
struct SpiWordRecord {
    U64 mosi = 0;
    U64 miso = 0;
    U64 firstEdge = 0;  // leading edge of the first bit
    U64 lastEdge = 0;   // the word's last clock edge drawn
    U32 edgesDrawn = 0; // 2*bits for a whole word
    std::vector<U64> sampleEdges;
};

// Draws MOSI, MISO, CLK and CS (capture lines 0..3) forward in time. Every
// call acts at the current sample, Now(), and most move it on. The clock
// starts at its idle level, the enable line inactive, the data lines low.
class SpiWaveform {
  public:
    static constexpr U32 kMosi = 0, kMiso = 1, kClock = 2, kEnable = 3;

    explicit SpiWaveform(SpiMode mode = SpiMode(), U64 start = 10);

    const SpiMode& Mode() const { return mMode; }
    U64 Now() const { return mNow; }

    SpiWaveform& Gap(U64 samples);
    SpiWaveform& Until(U64 sample); // no-op when already past it
    SpiWaveform& Select();          // enable to its active level, now
    SpiWaveform& Deselect();        // enable to its inactive level, now
    // A bare clock toggle, now (to leave the clock away from idle, say).
    SpiWaveform& ClockEdge();
    SpiWaveform& SetLevel(U32 line, BitState level);

    // One word of mode.bits bits on both data lines; with `edges` below
    // 2*bits only that many clock edges are drawn, so the word stops
    // mid-way (the clock stays away from idle after an odd count). Ends one
    // half period after its last edge.
    SpiWaveform& Word(U64 mosi, U64 miso, U32 edges = ~0u);
    // Select, a half period, the words (MISO all 0 if `miso` is short),
    // Deselect after a half period, then a gap of 4 half periods.
    SpiWaveform& Packet(const std::vector<U64>& mosi, const std::vector<U64>& miso = {});

    const std::vector<SpiWordRecord>& Words() const { return mWords; }
    // The capture: the lines drawn so far plus `tail` idle samples.
    std::shared_ptr<sdkhost::Capture> Build(U64 tail = 16, U32 sample_rate = 1000000) const;

  private:
    BitState DataBit(U64 word, U32 index) const;

    SpiMode mMode;
    U64 mNow;
    BitState mInitial[4];
    BitState mLevel[4];
    std::vector<U64> mTransitions[4];
    std::vector<SpiWordRecord> mWords;
};

// A Vornak made in process, with a host over it; the analyzer's destructor
// stops a worker still running.
struct AnalyzerUnderTest {
    AnalyzerUnderTest();
    ~AnalyzerUnderTest();

    VornakSettings& Settings() const;
    // MOSI, MISO, CLOCK, ENABLE on capture lines 0..3, and the mode's
    // fields, written straight into the settings record.
    void UseSpi(const SpiMode& mode);

    std::unique_ptr<Vornak> analyzer;
    std::unique_ptr<sdkhost::AnalyzerHost> host;
};

// SetupResults, StartWorker, wait for the end; returns the final state and
// records a test failure (with the worker's error) unless it is EndOfData.
sdkhost::WorkerState RunWorkerToEnd(sdkhost::AnalyzerHost& host);

// Every committed frame, in order.
std::vector<Frame> CommittedFrames(const AnalyzerResults& results);

} // namespace testsupport
