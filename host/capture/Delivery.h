// Where a reader puts the transitions it finds: straight into the capture's
// lines when the capture is read whole, or through the capture's feed, piece
// by piece, while it is decoded.
#pragma once

#include <vector>

#include <host/Capture.h>

namespace vornak {

// Thrown inside a reader whose capture nobody reads any more.
struct ReadAbandoned {};

class Delivery {
  public:
    explicit Delivery(sdkhost::Capture& capture) : mCapture(capture) {}

    bool Streaming() const { return mCapture.feed != nullptr; }

    // Hands the pending lists over (emptying them): every transition below
    // `samples` is in them or was handed over before. The capture's header
    // and its lines' initial levels are set before the first call.
    void Deliver(std::vector<sdkhost::TransitionList>& pending, U64 samples) {
        if (mCapture.feed == nullptr) {
            for (std::size_t i = 0; i < pending.size() && i < mCapture.lines.size(); ++i)
                mCapture.lines[i].transitions.Append(std::move(pending[i]));
            return;
        }
        if (mCapture.feed->Abandoned()) throw ReadAbandoned{};
        mCapture.feed->Publish(mCapture, pending, samples);
    }

    // The length the capture will have, for progress.
    void Expect(U64 samples) {
        if (mCapture.feed != nullptr) mCapture.feed->Expect(samples);
    }

    // The capture is whole: `samples` long.
    void Finish(U64 samples) {
        if (mCapture.feed == nullptr)
            mCapture.sampleCount = samples;
        else
            mCapture.feed->Finish(mCapture, samples);
    }

  private:
    sdkhost::Capture& mCapture;
};

} // namespace vornak
