// The worker has no end-of-capture test of its own: it must end wherever the
// data runs out, whatever the data looks like there and whatever the mode.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framing/FrameFlags.h"
#include "support/TestSupport.h"

namespace terminationtest {
namespace {

using testsupport::MakeCapture;
using testsupport::MakeLine;
using testsupport::SpiMode;
using testsupport::SpiWaveform;

// Not a measure of speed: only what keeps a worker that never ends from
// holding the suite until its overall timeout.
constexpr U32 kHangGuardMs = 120000;

using Build = std::function<std::shared_ptr<sdkhost::Capture>(const SpiMode&)>;

// The builder takes the mode because the idle levels of the clock and enable lines depend on it,
// so one shape can be drawn for each variant below.
struct Shape {
    const char* name;
    Build build;
};

// Four lines, idle, with changes only on `line`.
Build OnlyOneLineMoves(U32 line) {
    return [line](const SpiMode& mode) {
        // `line` is used as an index into this vector, so the order MOSI, MISO, CLK, CS has to
        // match the line constants of SpiWaveform that the shapes pass in.
        std::vector<sdkhost::CaptureLine> lines = {
            MakeLine("MOSI", BIT_LOW, {}), MakeLine("MISO", BIT_LOW, {}), MakeLine("CLK", mode.cpol, {}),
            MakeLine("CS", Invert(mode.enableActive), {})};
        // Changes fall on samples 5, 8, ... 398: 132 of them, all below the sample count of 400.
        // When the clock is the moving line and enable is unassigned, that makes eight whole 8-bit
        // words of 16 edges each, with 4 edges left over.
        for (U64 s = 5; s < 400; s += 3)
            lines[line].transitions.push_back(s);
        return MakeCapture(std::move(lines), 400);
    };
}

const Shape kShapes[] = {
    {"OneSampleOnly",
     [](const SpiMode& mode) {
         return MakeCapture({MakeLine("MOSI", BIT_LOW, {}), MakeLine("MISO", BIT_LOW, {}),
                             MakeLine("CLK", mode.cpol, {}), MakeLine("CS", Invert(mode.enableActive), {})},
                            1);
     }},
    {"NoEdgeOnAnyLine", [](const SpiMode& mode) { return SpiWaveform(mode).Gap(1000).Build(); }},
    {"EnableActiveFromTheStartAndNothingElse",
     [](const SpiMode& mode) {
         // Enable starts at its active level and has no transitions, so there is neither an
         // activation edge to find nor a closing one.
         return MakeCapture({MakeLine("MOSI", BIT_LOW, {}), MakeLine("MISO", BIT_LOW, {}),
                             MakeLine("CLK", mode.cpol, {}), MakeLine("CS", mode.enableActive, {})},
                            500);
     }},
    {"EndsInTheMiddleOfAWord",
     [](const SpiMode& mode) {
         SpiWaveform bus(mode);
         // Five edges of an 8-bit word are two whole bits and the leading edge of the third, so
         // the data run out while a bit is still open.
         bus.Select().Gap(4).Word(0x41, 0x00).Word(0x7E, 0x81, 5);
         return bus.Build(0);
     }},
    {"EndsInsideAnEnableWindowAfterWholeWords",
     [](const SpiMode& mode) {
         SpiWaveform bus(mode);
         // The first packet closes normally. The second window is left open after whole words, so
         // the edge that would close its packet never comes.
         bus.Packet({0x83}).Select().Gap(4).Word(0x41, 0x00).Word(0x00, 0x21);
         return bus.Build(3);
     }},
    {"EndsOnAClockEdgeAtTheLastSample",
     [](const SpiMode& mode) {
         SpiWaveform bus(mode);
         bus.Select().Gap(4).Word(0x01, 0x02, 3);
         return bus.Build(1);
     }},
    {"ClockNeverMovesWhileEnableToggles",
     [](const SpiMode& mode) {
         SpiWaveform bus(mode);
         // With enable assigned, each of the 50 windows opens and closes without a single clock
         // edge, so no window holds a word.
         for (int i = 0; i < 50; ++i)
             bus.Select().Gap(7).Deselect().Gap(5);
         return bus.Build();
     }},
    {"ClockStuckAwayFromIdleWhileEnableToggles",
     [](const SpiMode& mode) {
         SpiWaveform bus(mode);
         // This single edge moves the clock off its idle level before the first activation and
         // nothing moves it back, so all 50 activations find it at the wrong level.
         bus.ClockEdge().Gap(3);
         for (int i = 0; i < 50; ++i)
             bus.Select().Gap(7).Deselect().Gap(5);
         return bus.Build();
     }},
    {"EnableChangesOnTheLastSample",
     [](const SpiMode& mode) {
         SpiWaveform bus(mode);
         // The last change in the capture is an activation, which leaves no data after it in which
         // a word could begin.
         bus.Packet({0x41, 0x00}).Select();
         return bus.Build(1);
     }},
    {"OnlyMosiMoves", OnlyOneLineMoves(SpiWaveform::kMosi)},
    {"OnlyMisoMoves", OnlyOneLineMoves(SpiWaveform::kMiso)},
    {"OnlyTheClockMoves", OnlyOneLineMoves(SpiWaveform::kClock)},
    {"OnlyEnableMoves", OnlyOneLineMoves(SpiWaveform::kEnable)},
};

struct Variant {
    const char* name;
    SpiMode mode;
    bool enable;
};

// Fields not set here, such as the enable polarity, keep the defaults of SpiMode.
SpiMode Mode(U32 bits, BitState cpol, U32 cpha) {
    SpiMode mode;
    mode.bits = bits;
    mode.cpol = cpol;
    mode.cpha = cpha;
    return mode;
}

// One and 64 bits are the narrowest and widest words used here. The two variants without enable
// make the run depend on the clock alone, so the enable toggling in the shapes above cuts nothing
// there.
const Variant kVariants[] = {
    {"Mode1", Mode(8, BIT_LOW, 1), true},
    {"Mode0", Mode(8, BIT_LOW, 0), true},
    {"Mode2OneBitWords", Mode(1, BIT_HIGH, 0), true},
    {"Mode3SixtyFourBits", Mode(64, BIT_HIGH, 1), true},
    {"Mode1WithoutEnable", Mode(8, BIT_LOW, 1), false},
    {"Mode0WithoutEnable", Mode(8, BIT_LOW, 0), false},
};

class WorkerEnds : public ::testing::TestWithParam<std::tuple<Shape, Variant>> {};

TEST_P(WorkerEnds, AtTheEndOfTheDataWithWellFormedFrames) {
    const Shape& shape = std::get<0>(GetParam());
    const Variant& variant = std::get<1>(GetParam());
    const auto capture = shape.build(variant.mode);
    testsupport::AnalyzerUnderTest underTest;
    underTest.UseSpi(variant.mode);
    // This has to come after UseSpi, which assigns the enable line along with the other three.
    if (!variant.enable) underTest.Settings().mEnableChannel = UNDEFINED_CHANNEL;
    underTest.host->SetCapture(capture);
    underTest.host->SetupResults();
    underTest.host->StartWorker();
    // FAIL returns from the test at once, so a worker that is still running is stopped first,
    // before underTest goes out of scope.
    if (!underTest.host->WaitForWorker(kHangGuardMs)) {
        underTest.host->StopWorker();
        FAIL() << "the worker did not end at the end of the data";
    }
    // An assertion rather than an expectation: the frames are examined only after a run that ended
    // because the data ran out.
    ASSERT_EQ(underTest.host->GetWorkerState(), sdkhost::WorkerState::EndOfData)
        << underTest.host->GetWorkerError();
    U64 previousEnd = 0;
    for (const Frame& frame : testsupport::CommittedFrames(*underTest.host->GetResults())) {
        // Bits 2 and 4 may appear in any combination, but 0x81 only by itself: a value such as
        // 0x83, which mixes the two groups, fails.
        EXPECT_TRUE(frame.mFlags == 0 || frame.mFlags == 2 || frame.mFlags == 4 || frame.mFlags == 6 ||
                    frame.mFlags == 0x81)
            << "flags " << int{frame.mFlags};
        EXPECT_LE(frame.mStartingSampleInclusive, frame.mEndingSampleInclusive);
        // The end is inclusive, so it must stay below the sample count; in a capture of one
        // sample, 0 is the only position allowed.
        EXPECT_LT(frame.mEndingSampleInclusive, capture->sampleCount);
        // Frames must come in order and may share no more than a boundary sample: after a frame
        // ending at 40, the next may start at 40 but not at 39.
        EXPECT_GE(frame.mStartingSampleInclusive, previousEnd);
        previousEnd = frame.mEndingSampleInclusive;
    }
}

// Each of the 13 shapes runs with each of the 6 variants, giving 78 tests, so names within either
// table must stay distinct.
INSTANTIATE_TEST_SUITE_P(Captures, WorkerEnds,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::ValuesIn(kVariants)),
                         [](const ::testing::TestParamInfo<WorkerEnds::ParamType>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

} // namespace
} // namespace terminationtest
