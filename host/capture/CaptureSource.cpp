/*
 * Walks each line's transitions forward once, with one cursor per line that carries over between
 * calls; collecting a source is one stretch as long as the capture.
 */
#include "host/capture/CaptureSource.h"

namespace vornak {

WholeCapture::WholeCapture(const sdkhost::Capture& capture) : mCapture(capture) {
    mHeader.format = capture.format;
    mHeader.source = capture.source;
    mHeader.sampleRate = capture.sampleRate;
    mHeader.sampleCount = capture.sampleCount;
    mHeader.triggerSample = capture.triggerSample;
    for (const sdkhost::CaptureLine& line : capture.lines) {
        mHeader.lines.push_back(sdkhost::CaptureLine{line.name, line.initial, {}});
        // Points into the caller's capture, which must outlive this object with its lists
        // unchanged.
        mNext.push_back(line.transitions.begin());
    }
}

void WholeCapture::Next(U64 end, CaptureStretch& stretch) {
    stretch.end = end;
    stretch.transitions.resize(mNext.size());
    for (std::size_t i = 0; i < mNext.size(); ++i) {
        std::vector<U64>& into = stretch.transitions[i];
        into.clear();
        const sdkhost::TransitionList::const_iterator last = mCapture.lines[i].transitions.end();
        // With transitions 5, 10 and 12, end 10 yields 5; the cursor stays on 10 for the next
        // call.
        for (auto& next = mNext[i]; next != last && *next < end; ++next)
            into.push_back(*next);
    }
}

sdkhost::Capture CollectCapture(CaptureSource& source) {
    sdkhost::Capture capture = source.Header();
    CaptureStretch all;
    // Expects a source not yet advanced, since stretches already taken do not come again.
    source.Next(capture.sampleCount, all);
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        capture.lines[i].transitions = all.transitions[i];
    return capture;
}

} // namespace vornak
