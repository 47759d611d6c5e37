#include "FramingFixture.h"

#include "plugin/FrameFlags.h"

namespace framingtest {

namespace {
// Guards against a worker that never ends; decoding these captures takes
// milliseconds.
constexpr U32 kHangGuardMs = 120000;
} // namespace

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

FramingTest::FramingTest() : mAnalyzer(std::make_unique<Vornak>()) {
    mHost = std::make_unique<sdkhost::AnalyzerHost>(*mAnalyzer);
    mSettings = dynamic_cast<VornakSettings*>(mHost->GetSettings());
    EXPECT_NE(mSettings, nullptr);
    UseMode(BusMode{});
}

FramingTest::~FramingTest() { mHost.reset(); }

void FramingTest::UseMode(const BusMode& mode) {
    VornakSettings& s = Settings();
    s.mMosiChannel = sdkhost::CaptureChannel(kMosi);
    s.mMisoChannel = sdkhost::CaptureChannel(kMiso);
    s.mClockChannel = sdkhost::CaptureChannel(kClock);
    s.mEnableChannel = sdkhost::CaptureChannel(kEnable);
    s.mClockIdleState = mode.cpol;
    s.mEnableActiveLevel = mode.enableActive;
    s.mBitOrder = mode.lsbFirst ? AnalyzerEnums::LsbFirst : AnalyzerEnums::MsbFirst;
}

Decoded FramingTest::Decode(std::shared_ptr<sdkhost::Capture> capture) {
    Decoded out;
    mHost->SetCapture(capture);
    mHost->SetupResults();
    mHost->StartWorker();
    if (!mHost->WaitForWorker(kHangGuardMs)) {
        mHost->StopWorker();
        ADD_FAILURE() << "the worker did not reach the end of the data";
    }
    out.state = mHost->GetWorkerState();
    EXPECT_EQ(mHost->GetWorkerError(), "");
    AnalyzerResults& results = *mHost->GetResults();
    for (U64 i = 0; i < results.GetNumFrames(); ++i) {
        out.frames.push_back(results.GetFrame(i));
        out.packetOf.push_back(results.GetPacketContainingFrameSequential(i));
    }
    out.packets = results.GetNumPackets();
    const sdkhost::ResultsStore& store = results.GetStore();
    for (const Channel& channel : store.MarkerChannels()) {
        auto& into = channel == sdkhost::CaptureChannel(kClock) ? out.clockMarkers : out.otherMarkers;
        for (U64 i = 0; i < store.MarkerCount(channel); ++i)
            into.push_back(store.GetMarker(channel, i));
    }
    return out;
}

} // namespace framingtest
