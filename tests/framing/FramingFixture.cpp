/*
 * Runs the worker over one capture and copies its results into plain vectors that tests can
 * compare directly. Decode attaches the capture, waits for the run to finish, and only then reads
 * frames, packet numbers and markers. The accessors of Decoded then work on those copies without
 * going back to the host.
 */
#include <host/Access.h>

#include "FramingFixture.h"

namespace framingtest {

std::vector<U64> Decoded::Mosi() const {
    std::vector<U64> out;
    for (const Frame& f : frames)
        out.push_back(f.mData1);
    return out;
}

std::vector<U8> Decoded::Flags() const {
    std::vector<U8> out;
    for (const Frame& f : frames)
        out.push_back(f.mFlags);
    return out;
}

std::vector<U64> Decoded::ClockMarkerSamples() const {
    std::vector<U64> out;
    // Error squares share the clock channel with the sampling markers, so they are told apart by
    // type here.
    for (const auto& m : clockMarkers)
        if (m.type != AnalyzerResults::ErrorSquare) out.push_back(m.sample);
    return out;
}

std::vector<U64> Decoded::ErrorMarkerSamples() const {
    std::vector<U64> out;
    for (const auto& m : clockMarkers)
        if (m.type == AnalyzerResults::ErrorSquare) out.push_back(m.sample);
    return out;
}

Decoded FramingTest::Decode(std::shared_ptr<sdkhost::Capture> capture) {
    sdkhost::AnalyzerHost& host = *mUnderTest.host;
    Decoded out;
    host.SetCapture(capture);
    out.state = testsupport::RunWorkerToEnd(host);
    AnalyzerResults& results = *host.GetResults();
    out.frames = testsupport::CommittedFrames(results);
    // Filled in step with `frames`, so packetOf[i] belongs to frames[i].
    for (U64 i = 0; i < out.frames.size(); ++i)
        out.packetOf.push_back(results.GetPacketContainingFrameSequential(i));
    out.packets = results.GetNumPackets();
    const sdkhost::ResultsStore& store = sdkhost::Access::Store(results);
    const Channel clock = sdkhost::CaptureChannel(SpiWaveform::kClock);
    for (const Channel& channel : store.MarkerChannels()) {
        // Markers on any channel but the clock are kept too, which lets a test assert that there
        // are none.
        auto& into = channel == clock ? out.clockMarkers : out.otherMarkers;
        for (U64 i = 0; i < store.MarkerCount(channel); ++i)
            into.push_back(store.GetMarker(channel, i));
    }
    return out;
}

} // namespace framingtest
