/*
 * Turns drawn signal levels into capture lines and runs an analyzer over them. SpiWaveform keeps a
 * current sample and a level per line; its drawing calls go through SetLevel, which records a
 * transition where a level really changes, and Build copies the result into a capture. A test
 * gives that capture to the host of an AnalyzerUnderTest, calls UseSpi with the mode the waveform
 * was drawn in, and then RunWorkerToEnd before it reads results.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace testsupport {

sdkhost::CaptureLine MakeLine(std::string name, BitState initial, std::vector<U64> transitions) {
    return sdkhost::CaptureLine{std::move(name), initial, std::move(transitions)};
}

namespace {
bool Skipped(char c) { return c == ' ' || c == '_' || c == '|'; }
} // namespace

U64 SamplesIn(const std::string& levels) {
    U64 n = 0;
    for (char c : levels)
        if (!Skipped(c)) ++n;
    return n;
}

// Run-length view of the string: "0011 1010" gives an initial low and transitions at 2, 5, 6 and
// 7. A character that is neither skipped nor '1' counts as low, and an empty string leaves a low
// line without transitions.
sdkhost::CaptureLine LineFromLevels(std::string name, const std::string& levels) {
    sdkhost::CaptureLine line{std::move(name), BIT_LOW, {}};
    U64 sample = 0;
    BitState previous = BIT_LOW;
    for (char c : levels) {
        if (Skipped(c)) continue;
        const BitState level = c == '1' ? BIT_HIGH : BIT_LOW;
        // The first counted sample sets the initial level instead of a transition, since
        // transitions start at sample 1.
        if (sample == 0)
            line.initial = level;
        else if (level != previous)
            line.transitions.push_back(sample);
        previous = level;
        ++sample;
    }
    return line;
}

std::shared_ptr<sdkhost::Capture> MakeCapture(std::vector<sdkhost::CaptureLine> lines, U64 sample_count,
                                              U32 sample_rate, U64 trigger_sample) {
    auto capture = std::make_shared<sdkhost::Capture>();
    capture->format = "synthetic";
    capture->source = "test";
    capture->sampleRate = sample_rate;
    capture->sampleCount = sample_count;
    capture->triggerSample = trigger_sample;
    capture->lines = std::move(lines);
    return capture;
}

SpiWaveform::SpiWaveform(SpiMode mode, U64 start)
    : mMode(mode), mNow(start), mInitial{BIT_LOW, BIT_LOW, mode.cpol, Invert(mode.enableActive)},
      mLevel{BIT_LOW, BIT_LOW, mode.cpol, Invert(mode.enableActive)} {}

SpiWaveform& SpiWaveform::Gap(U64 samples) {
    mNow += samples;
    return *this;
}

SpiWaveform& SpiWaveform::Until(U64 sample) {
    if (sample > mNow) mNow = sample;
    return *this;
}

// Keeps each line's transitions ascending and free of repeats: time does not run backwards, and
// setting the present level again records nothing. At sample 0 a change rewrites the initial
// level.
SpiWaveform& SpiWaveform::SetLevel(U32 line, BitState level) {
    if (level == mLevel[line]) return *this;
    mLevel[line] = level;
    std::vector<U64>& changes = mTransitions[line];
    if (mNow == 0)
        mInitial[line] = level;
    else if (!changes.empty() && changes.back() == mNow)
        changes.pop_back(); // two changes on one sample cancel
    else
        changes.push_back(mNow);
    return *this;
}

SpiWaveform& SpiWaveform::Select() { return SetLevel(kEnable, mMode.enableActive); }

SpiWaveform& SpiWaveform::Deselect() { return SetLevel(kEnable, Invert(mMode.enableActive)); }

SpiWaveform& SpiWaveform::ClockEdge() { return SetLevel(kClock, Invert(mLevel[kClock])); }

// The index counts bits in wire order. With 8 bits, MSB first, index 2 of 0x21 reads position 5,
// which is high; LSB first it reads position 2, which is low.
BitState SpiWaveform::DataBit(U64 word, U32 index) const {
    const U32 bits = mMode.bits > 64 ? 64 : mMode.bits;
    const U32 position = mMode.order == AnalyzerEnums::LsbFirst ? index : bits - 1 - index;
    return ((word >> position) & 1) != 0 ? BIT_HIGH : BIT_LOW;
}

SpiWaveform& SpiWaveform::Word(U64 mosi, U64 miso, U32 edges) {
    const U32 bits = mMode.bits > 64 ? 64 : mMode.bits;
    // The default of ~0u edges is cut down to a whole word here.
    const U32 total = edges < 2 * bits ? edges : 2 * bits;
    const U64 h = mMode.halfPeriod;
    SpiWordRecord record{mosi, miso, 0, 0, total, {}};
    auto putBit = [&](U32 bit) {
        SetLevel(kMosi, DataBit(mosi, bit));
        SetLevel(kMiso, DataBit(miso, bit));
    };
    // CPHA 0 shows the first bit a half period before the first edge.
    if (mMode.cpha == 0) {
        putBit(0);
        mNow += h;
    }
    // Even edges are leading, odd ones trailing. With CPHA 1, 8 bits and a half period of 4, a
    // word begun at sample 24 has edges at 24, 28 .. 84, samples at 28, 36 .. 84, and ends at 88.
    for (U32 edge = 0; edge < total; ++edge) {
        const U32 bit = edge / 2;
        const bool leading = edge % 2 == 0;
        ClockEdge();
        if (edge == 0) record.firstEdge = mNow;
        record.lastEdge = mNow;
        const bool sampling = leading == (mMode.cpha == 0);
        if (sampling) record.sampleEdges.push_back(mNow);
        // The other edge is where the transmitter shifts the next bit out.
        if (mMode.cpha == 1 && leading) putBit(bit);
        // The last bit has no successor, so the data lines hold its level after the final trailing
        // edge.
        if (mMode.cpha == 0 && !leading && bit + 1 < bits) putBit(bit + 1);
        mNow += h;
    }
    mWords.push_back(std::move(record));
    return *this;
}

SpiWaveform& SpiWaveform::Packet(const std::vector<U64>& mosi, const std::vector<U64>& miso) {
    Select().Gap(mMode.halfPeriod);
    for (std::size_t i = 0; i < mosi.size(); ++i)
        Word(mosi[i], i < miso.size() ? miso[i] : 0);
    // Word has already moved a half period past its last edge, so the enable line is released
    // there without another gap.
    return Deselect().Gap(4 * mMode.halfPeriod);
}

// Copies the lines, so drawing can go on afterwards and Build can be called again. A tail of at
// least 1 keeps a change made at the current sample inside the capture.
std::shared_ptr<sdkhost::Capture> SpiWaveform::Build(U64 tail, U32 sample_rate) const {
    static const char* const kNames[4] = {"MOSI", "MISO", "CLK", "CS"};
    std::vector<sdkhost::CaptureLine> lines;
    for (U32 i = 0; i < 4; ++i)
        lines.push_back(MakeLine(kNames[i], mInitial[i], mTransitions[i]));
    return MakeCapture(std::move(lines), mNow + tail, sample_rate);
}

// The host refers to the analyzer, so the member order matters: analyzer is built first and
// destroyed last.
AnalyzerUnderTest::AnalyzerUnderTest()
    : analyzer(std::make_unique<Vornak>()), host(std::make_unique<sdkhost::AnalyzerHost>(*analyzer)) {}

AnalyzerUnderTest::~AnalyzerUnderTest() = default;

VornakSettings& AnalyzerUnderTest::Settings() const {
    return *static_cast<VornakSettings*>(host->GetSettings());
}

void AnalyzerUnderTest::UseSpi(const SpiMode& mode) {
    VornakSettings& settings = Settings();
    settings.mMosiChannel = sdkhost::CaptureChannel(SpiWaveform::kMosi);
    settings.mMisoChannel = sdkhost::CaptureChannel(SpiWaveform::kMiso);
    settings.mClockChannel = sdkhost::CaptureChannel(SpiWaveform::kClock);
    settings.mEnableChannel = sdkhost::CaptureChannel(SpiWaveform::kEnable);
    settings.mBitOrder = mode.order;
    settings.mBitsPerWord = mode.bits;
    settings.mClockIdleState = mode.cpol;
    // CPHA picks the sampling edge relative to the idle level, so this holds for either clock
    // polarity. The half period is not passed on.
    settings.mSampleEdge = mode.cpha == 0 ? AnalyzerEnums::LeadingEdge : AnalyzerEnums::TrailingEdge;
    settings.mEnableActiveLevel = mode.enableActive;
}

// The capture and the settings have to be in place before this call. EXPECT_EQ records a failure
// without leaving the function, so the caller still gets the state.
sdkhost::WorkerState RunWorkerToEnd(sdkhost::AnalyzerHost& host) {
    host.SetupResults();
    host.StartWorker();
    host.WaitForWorker(0);
    const sdkhost::WorkerState state = host.GetWorkerState();
    EXPECT_EQ(state, sdkhost::WorkerState::EndOfData) << "worker error: " << host.GetWorkerError();
    return state;
}

std::vector<Frame> CommittedFrames(const AnalyzerResults& results) {
    std::vector<Frame> frames;
    const U64 count = results.GetNumFrames();
    frames.reserve(count);
    for (U64 i = 0; i < count; ++i)
        frames.push_back(results.GetFrame(i));
    return frames;
}

} // namespace testsupport
