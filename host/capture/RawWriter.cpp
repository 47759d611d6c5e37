/*
 * Turns a capture's per-line transition lists into fixed-width sample units on an output stream.
 * Each stretch from the source is split at its transitions, and the constant unit between two of
 * them is appended as a run to a block that is written out when full. Levels and sample position
 * carry over between stretches, so these must come in order, and whatever is left in the block
 * goes out only with the closing flush.
 */
#include "host/capture/RawWriter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/capture/CaptureError.h"

namespace vornak {

namespace {

constexpr std::size_t kMaxLines = 64;
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

// The levels move line by line at their transitions; between two of them
// every sample repeats the same unit, written as a run.
class RawSamples {
  public:
    RawSamples(const sdkhost::Capture& header, std::ostream& out) : mUnit(RawUnitSize(header)), mOut(out) {
        for (std::size_t i = 0; i < header.lines.size(); ++i)
            if (header.lines[i].initial == BIT_HIGH) mLevels |= U64{1} << i;
        mBlock.reserve(kBlockBytes + 8);
    }

    void Write(const CaptureStretch& stretch) {
        std::vector<std::size_t> next(stretch.transitions.size(), 0);
        while (mSample < stretch.end) {
            U64 change = stretch.end;
            // Lines due at this sample all toggle before the run is written, so simultaneous edges
            // land in the same unit. From sample 0, transitions at 3 and 5 in a stretch ending at
            // 8 give runs of 3, 2 and 3 samples.
            for (std::size_t i = 0; i < next.size(); ++i) {
                const std::vector<U64>& t = stretch.transitions[i];
                for (; next[i] < t.size() && t[next[i]] <= mSample; ++next[i])
                    mLevels ^= U64{1} << i;
                if (next[i] < t.size()) change = std::min(change, t[next[i]]);
            }
            Repeat(change - mSample);
            mSample = change;
        }
    }

    void Finish() {
        mOut.write(mBlock.data(), static_cast<std::streamsize>(mBlock.size()));
        mBlock.clear();
    }

  private:
    void Repeat(U64 samples) {
        char unit[8];
        for (unsigned b = 0; b < mUnit; ++b)
            unit[b] = static_cast<char>((mLevels >> (8 * b)) & 0xFF);
        while (samples > 0) {
            // The extra unit keeps the count above zero and lets the block pass its limit by at
            // most one unit: with 3-byte units an empty block takes 21846 of them, 65538 bytes,
            // within the 8 spare bytes reserved.
            const U64 room = (kBlockBytes - std::min(mBlock.size(), kBlockBytes)) / mUnit + 1;
            const U64 n = std::min(samples, room);
            if (mUnit == 1)
                mBlock.append(static_cast<std::size_t>(n), unit[0]);
            else
                for (U64 k = 0; k < n; ++k)
                    mBlock.append(unit, mUnit);
            samples -= n;
            if (mBlock.size() >= kBlockBytes) Finish();
        }
    }

    const unsigned mUnit;
    std::ostream& mOut;
    U64 mLevels = 0;
    U64 mSample = 0;
    std::string mBlock;
};

} // namespace

unsigned RawUnitSize(const sdkhost::Capture& capture) {
    if (capture.lines.size() > kMaxLines)
        CaptureFailure("raw binary holds at most 64 lines, not " + std::to_string(capture.lines.size()));
    return capture.lines.empty() ? 1u : static_cast<unsigned>((capture.lines.size() + 7) / 8);
}

void WriteRawSamples(CaptureSource& source, std::ostream& out, U64 stretchSamples) {
    RawSamples samples(source.Header(), out);
    ForEachStretch(source, stretchSamples,
                   [&samples](const CaptureStretch& stretch) { samples.Write(stretch); });
    samples.Finish();
}

void WriteRawSamples(const sdkhost::Capture& capture, std::ostream& out) {
    WholeCapture source(capture);
    WriteRawSamples(source, out);
}

} // namespace vornak
