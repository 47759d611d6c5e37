// What the generator sends, the worker reads back: the counting words in
// every SPI mode and width, framed by the enable line or not.
#include <gtest/gtest.h>

#include <host/Access.h>
#include <tuple>

#include "SimulationFixture.h"
#include "framing/FrameFlags.h"
#include "host/capture/SimulatedCapture.h"
#include "support/TestSupport.h"

namespace simtest {
namespace {

// Feeds the generator's lines back to the worker and checks that the frames hold the counting
// words that were sent. The parameterised test writes one combination of mode, bit order, enable
// line and width into the settings, then SimulateAndDecode generates this many transactions, wraps
// them in a capture, runs the worker and returns the committed frames. The settings have to be
// complete before that call, because its first request fixes the channels and idle levels.
constexpr U64 kTransactions = 3;

struct Mode {
    BitState cpol;
    AnalyzerEnums::Edge cpha;
};

enum class EnableLine { ActiveLow, ActiveHigh, Unassigned };

using RoundTripCase = std::tuple<Mode, AnalyzerEnums::ShiftOrder, EnableLine, U32>;

// Keeps the low bits that fit in a word: at 1 bit, 5 becomes 1 and 4 becomes 0. Shifting a 64-bit
// value by 64 is undefined, so full width returns the value unchanged.
U64 Reduced(U64 value, U32 bits) { return bits >= 64 ? value : value & ((U64{1} << bits) - 1); }

class RoundTrip : public SimulationTest, public ::testing::WithParamInterface<RoundTripCase> {
  protected:
    std::vector<Frame> SimulateAndDecode() {
        // After the lead-in the clock line sits on a transaction boundary;
        // asking one sample past k of them makes k + 1.
        const U64 lead = Request(0).On(kClock)->GetCurrentSampleNumber();
        // Two half periods after enable, four words of their bits plus a gap of two, then ten
        // idle. At 8 bits that is 2 + 4 * 10 + 10 = 52, or 260 samples.
        const U64 length = 2 + 4 * (U64{Settings().mBitsPerWord} + 2) + 10; // in H of 5 samples
        // At 8 bits with a lead of 50 this asks for sample 571, one past the end of the second
        // transaction at 570, so a third is made and the lines end at 830.
        const Lines lines = Request(lead + (kTransactions - 1) * length * 5 + 1);
        const U64 end = lines.On(kClock)->GetCurrentSampleNumber();
        // Non-fatal because ASSERT macros only work in functions returning void. The same goes for
        // the worker check below.
        EXPECT_EQ(end, lead + kTransactions * length * 5);

        auto capture = std::make_shared<sdkhost::Capture>(vornak::SimulatedCapture(
            lines.array, lines.count, sdkhost::Access::Channels(*mHost->GetSettings()), end + 1, kRate));
        mHost->SetCapture(capture);
        // The capture is finite, so running out of data is the expected way for the worker to
        // stop.
        EXPECT_EQ(testsupport::RunWorkerToEnd(*mHost), sdkhost::WorkerState::EndOfData);
        return testsupport::CommittedFrames(*mHost->GetResults());
    }
};

TEST_P(RoundTrip, CountingWordsComeBack) {
    const auto& [mode, order, enable, bits] = GetParam();
    const bool withEnable = enable != EnableLine::Unassigned;
    Settings().mClockIdleState = mode.cpol;
    Settings().mSampleEdge = mode.cpha;
    Settings().mBitOrder = order;
    Settings().mEnableActiveLevel = enable == EnableLine::ActiveHigh ? BIT_HIGH : BIT_LOW;
    Settings().mBitsPerWord = bits;
    // Has to happen before the first request; clearing the channel later would not remove the
    // enable line from the simulation.
    if (!withEnable) Settings().mEnableChannel = UNDEFINED_CHANNEL;

    const std::vector<Frame> frames = SimulateAndDecode();

    // With enable the fourth word of each transaction is clocked outside the
    // window and gives no frame; the three inside form one packet.
    const U64 perTransaction = withEnable ? 3 : 4;
    ASSERT_EQ(frames.size(), kTransactions * perTransaction);
    for (U64 i = 0; i < frames.size(); ++i) {
        const U64 k = i / perTransaction;
        const U64 j = i % perTransaction;
        // The generator counts four words per transaction even when only three give frames. With
        // enable, frame 3 is k = 1, j = 0 and holds 4, as word 3 was skipped; without enable it
        // holds 3.
        const U64 value = 4 * k + j;
        EXPECT_EQ(frames[i].mData1, Reduced(value, bits)) << "frame " << i;
        // The second data line runs one ahead of the first. At 1 bit, value 1 gives 1 in mData1
        // and 2 reduced to 0 in mData2.
        EXPECT_EQ(frames[i].mData2, Reduced(value + 1, bits)) << "frame " << i;
        U8 flags = 0;
        // With enable, each window marks its first and third frame and leaves the middle one
        // plain. Without enable nothing ends a packet, so only the very first frame is marked and
        // no frame is marked last.
        if (withEnable)
            flags = j == 0 ? FRAME_FLAG_PACKET_FIRST : j == 2 ? FRAME_FLAG_PACKET_LAST : 0;
        else if (i == 0)
            flags = FRAME_FLAG_PACKET_FIRST;
        EXPECT_EQ(frames[i].mFlags, flags) << "frame " << i;
    }
}

// Test names must be unique and free of spaces and punctuation, so every parameter adds a plain
// part, as in a name ending in MsbEnableLow8Bits.
std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
    const auto& [mode, order, enable, bits] = info.param;
    const char* enableName = "NoEnable";
    switch (enable) {
    case EnableLine::ActiveLow:
        enableName = "EnableLow";
        break;
    case EnableLine::ActiveHigh:
        enableName = "EnableHigh";
        break;
    case EnableLine::Unassigned:
        break;
    }
    return "Cpol" + std::to_string(mode.cpol) + "Cpha" + std::to_string(mode.cpha) +
           (order == AnalyzerEnums::MsbFirst ? "Msb" : "Lsb") + enableName + std::to_string(bits) + "Bits";
}

// Runs 4 * 2 * 3 * 4 = 96 combinations, with the value lists in the order of the RoundTripCase
// tuple. The words count up to 12, so only the 1-bit width cuts them short, while 64 exercises the
// full-width branch of Reduced.
INSTANTIATE_TEST_SUITE_P(, RoundTrip,
                         ::testing::Combine(::testing::Values(Mode{BIT_LOW, AnalyzerEnums::LeadingEdge},
                                                              Mode{BIT_LOW, AnalyzerEnums::TrailingEdge},
                                                              Mode{BIT_HIGH, AnalyzerEnums::LeadingEdge},
                                                              Mode{BIT_HIGH, AnalyzerEnums::TrailingEdge}),
                                            ::testing::Values(AnalyzerEnums::MsbFirst,
                                                              AnalyzerEnums::LsbFirst),
                                            ::testing::Values(EnableLine::ActiveLow, EnableLine::ActiveHigh,
                                                              EnableLine::Unassigned),
                                            ::testing::Values(1u, 8u, 16u, 64u)),
                         CaseName);

} // namespace
} // namespace simtest
