// A capture handed to a writer in stretches of samples, so that one which is
// made as it is written (a long simulation) is never held whole. A capture
// already in memory is such a source too, handed over in the same stretches:
// each writer has one way of writing.
#pragma once

#include <algorithm>
#include <vector>

#include <host/Capture.h>

namespace vornak {

// Samples a writer takes from a source at a time.
constexpr U64 kStretchSamples = U64{1} << 20;

// Each line's transitions in one stretch, ascending: those from the end of
// the stretch before (0 for the first) up to, not including, `end`.
struct CaptureStretch {
    U64 end = 0;
    std::vector<std::vector<U64>> transitions;
};

class CaptureSource {
  public:
    virtual ~CaptureSource() = default;

    // The rate, the length and the lines with their names and initial
    // levels, without transitions. Asked first, before any stretch; may
    // throw CommandError (a refusal) for a capture that no file can hold.
    virtual const sdkhost::Capture& Header() = 0;
    // The next stretch, up to `end`: above the last one's end and at most
    // the length. A source that is made as it goes may find here that it
    // cannot be whole, and throws.
    virtual void Next(U64 end, CaptureStretch& stretch) = 0;
};

// A capture in memory as a source, cut at its length.
class WholeCapture : public CaptureSource {
  public:
    explicit WholeCapture(const sdkhost::Capture& capture);

    const sdkhost::Capture& Header() override { return mHeader; }
    void Next(U64 end, CaptureStretch& stretch) override;

  private:
    const sdkhost::Capture& mCapture;
    sdkhost::Capture mHeader;
    std::vector<sdkhost::TransitionList::const_iterator> mNext;
};

// Calls write(stretch) for each stretch of at most `samples` samples, in
// order, up to the source's length.
template <typename Write> void ForEachStretch(CaptureSource& source, U64 samples, Write write) {
    const U64 length = source.Header().sampleCount;
    CaptureStretch stretch;
    for (U64 start = 0; start < length; start += samples) {
        source.Next(std::min(length, start + samples), stretch);
        write(stretch);
    }
}

// The whole of a source as one capture.
sdkhost::Capture CollectCapture(CaptureSource& source);

} // namespace vornak
