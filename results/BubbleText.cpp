// Bubble texts over the data lines, from the decoder kept as a cache: the
// host asks frame after frame, so the decoder steps on from where the last
// request on the same thread left it and re-anchors only when it has to go
// back or jump.
#include "framing/FrameFlags.h"
#include "results/VornakResults.h"
#include "settings/VornakSettings.h"

namespace {

constexpr const char* kErrorTexts[] = {
    "Error",
    "Settings mismatch",
    "The initial (idle) state of the CLK line does not match the settings.",
};

} // namespace

void VornakResults::GenerateBubbleText(U64 frame_index, Channel& channel, DisplayBase display_base) {
    ClearResultStrings();
    const Frame frame = GetFrame(frame_index);
    BubbleCache& cache = mBubbleCaches.Mine();
    TransactionDecoder& decoder = cache.decoder;

    // Unsigned compares: a decoder that was never anchored has both bounds
    // at all ones, so its first request always lands here.
    if (frame_index < decoder.PacketFirstFrame() || frame_index > decoder.PacketLastFrame() ||
        frame_index < decoder.CurrentFrame()) {
        decoder.ResetAtFrame(*this, frame_index);
        ++cache.stats.resets;
    }
    while (decoder.LastStep() == DecodeStep::StepNone || decoder.TransactionLength() == 0 ||
           decoder.CurrentFrame() < frame_index) {
        // Only a frame the decoder cannot see (beyond its frame count) ends
        // here; without the test such a request would never return.
        ++cache.stats.steps;
        if (decoder.DecodeNext(*this) == DecodeStep::StepEndOfCapture) break;
    }

    // An error frame moves the cache like any other, but shows its own texts.
    if (frame.HasFlag(FRAME_FLAG_ERROR)) {
        for (const char* text : kErrorTexts)
            AddResultString(text);
        return;
    }
    if (channel == mSettings->mMosiChannel) {
        AddNumberString(frame.mData1, display_base);
        AddResultString(decoder.MosiText().CStr());
    } else {
        AddNumberString(frame.mData2, display_base);
        AddResultString(decoder.MisoText().CStr());
    }
}
