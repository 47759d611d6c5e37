// Capture files written from a wave as it is drawn: nothing but one block
// of samples (or of text) is ever held.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/gen/Waveform.h"

namespace gen {

// Makes a fresh wave from its start; every writer draws its own copy.
using WaveFactory = std::function<std::unique_ptr<SpiWave>()>;

struct CaptureLayout {
    U64 sampleRate = 0;
    U64 sampleCount = 0;                // the wave's end plus an idle tail
    std::vector<std::string> lineNames; // bit i of a sample is line i
};

// One byte per sample, bit i = line i.
void WriteRawBinary(const std::string& path, const WaveFactory& wave, const CaptureLayout& layout);

// A value change dump in units of 1 ns; a sample time that is no whole
// number of nanoseconds is refused.
void WriteVcd(const std::string& path, const WaveFactory& wave, const CaptureLayout& layout);

// A sigrok session: version, metadata and `chunks` logic chunks, deflated.
void WriteSigrokSession(const std::string& path, const WaveFactory& wave, const CaptureLayout& layout,
                        U64 chunks);

// Renders the changes of a wave into samples.
class SampleRenderer {
  public:
    explicit SampleRenderer(SpiWave& wave);
    // The next `count` samples.
    void Render(U8* out, std::size_t count);
    U64 Position() const { return mSample; }

  private:
    SpiWave& mWave;
    U8 mLevels;
    U64 mSample = 0;
    LineChange mNext{};
    bool mHaveNext;
};

[[noreturn]] void Fail(const std::string& message);

} // namespace gen
