// The decoder over frames the worker loop wrote from a drawn bus: idle-clock
// error frames between packets, and a capture without an enable line.
#include <vector>

#include <gtest/gtest.h>

#include "DecoderFixture.h"
#include "settings/VornakSettings.h"
#include "support/StubResults.h"
#include "support/TestSupport.h"

namespace trftest {
namespace {

using S = DecodeStep;
using testsupport::SpiWaveform;

struct BusWalk {
    std::vector<StepRecord> steps;
    U64 frames = 0;
};

BusWalk DecodeBus(const SpiWaveform& bus, bool enableAssigned) {
    testsupport::AnalyzerUnderTest analyzer;
    analyzer.UseSpi(bus.Mode());
    if (!enableAssigned) analyzer.Settings().mEnableChannel = UNDEFINED_CHANNEL;
    analyzer.host->SetCapture(bus.Build());
    testsupport::RunWorkerToEnd(*analyzer.host);
    const AnalyzerResults& results = *analyzer.host->GetResults();
    TransactionDecoder decoder;
    BusWalk run;
    run.steps = Walk(results, decoder);
    run.frames = results.GetNumFrames();
    return run;
}

std::vector<U64> Range(U64 count) {
    std::vector<U64> frames;
    for (U64 f = 0; f < count; ++f)
        frames.push_back(f);
    return frames;
}

TEST(CaptureWalk, IdleClockErrorBetweenPacketsIsOneStepAndNoPacketRepeats) {
    SpiWaveform bus;
    bus.Packet({0x01, 0x21});
    // The clock rests away from idle when the next window opens.
    bus.Gap(8).ClockEdge().Gap(8).Select().Gap(4).Word(0xFF, 0xFF).Deselect().Gap(4).ClockEdge().Gap(8);
    bus.Packet({0x8F});
    const BusWalk run = DecodeBus(bus, true);

    ASSERT_EQ(run.frames, 4u);
    std::vector<S> codes;
    for (const StepRecord& step : run.steps)
        codes.push_back(step.step);
    EXPECT_EQ(codes, (std::vector<S>{S::StepPacketStart, S::StepWriteAddress, S::StepWriteData,
                                     S::StepNextPacket, S::StepPacketStart, S::StepError, S::StepNextPacket,
                                     S::StepPacketStart, S::StepCommand, S::StepEndOfCapture}));
    EXPECT_EQ(ConsumedFrames(run.steps), Range(4));
    EXPECT_EQ(run.steps[1].summary, "Write( 0x01 /*ISO Control*/, [21] )");
    EXPECT_EQ(run.steps[8].summary, "Command( 0x0F /*Reset*/ )");
}

TEST(CaptureWalk, WithoutEnableLineEveryWordIsDecodedOnce) {
    SpiWaveform bus;
    // Several windows on the wire, but nobody watches the enable line, so
    // the capture is one stream: a command, then a continuous read running on.
    bus.Packet({0x8F});
    bus.Packet({0x7C, 0x00, 0x00}, {0x00, 0x05, 0x00});
    bus.Packet({0x4C, 0x00}, {0x00, 0x81});
    const BusWalk run = DecodeBus(bus, false);

    ASSERT_EQ(run.frames, 6u);
    EXPECT_EQ(ConsumedFrames(run.steps), Range(6));
    ASSERT_GE(run.steps.size(), 3u);
    EXPECT_EQ(run.steps[2].summary, "ReadCont( 0x1C /*FIFO status*/ ) => [05 00 00 81]");
}

// A walk that reaches the frames there were while the worker still writes
// walks on through the packets that came meanwhile, also where the next one
// begins with an idle-clock error frame (no first-word flag: the word before
// it ends a packet).
TEST(CaptureWalk, FramesThatCameDuringTheWalkAreWalkedFromAPacketStart) {
    auto frame = [](U64 data, U8 flags) {
        Frame f;
        f.mData1 = data;
        f.mFlags = flags;
        return f;
    };
    testsupport::StubResults results;
    results.AddFrame(frame(0x8F, FRAME_FLAG_PACKET_FIRST | FRAME_FLAG_PACKET_LAST));
    results.CommitPacketAndStartNewPacket();
    results.CommitResults();
    TransactionDecoder decoder;
    decoder.ResetAtFrame(results, 0);
    std::vector<S> codes;
    for (S step = S::StepPacketStart; step != S::StepCommand;)
        codes.push_back(step = decoder.DecodeNext(results));
    results.AddFrame(frame(0, FRAME_FLAG_ERROR | FRAME_FLAG_DISPLAY_AS_ERROR));
    results.AddFrame(frame(0x90, FRAME_FLAG_PACKET_FIRST | FRAME_FLAG_PACKET_LAST));
    results.CommitPacketAndStartNewPacket();
    results.AddFrame(frame(0x61, FRAME_FLAG_PACKET_FIRST));
    results.CommitResults();
    while (codes.back() != S::StepEndOfCapture && codes.size() < 20)
        codes.push_back(decoder.DecodeNext(results));
    EXPECT_EQ(codes, (std::vector<S>{S::StepPacketStart, S::StepCommand, S::StepNextPacket,
                                     S::StepPacketStart, S::StepError, S::StepNextPacket, S::StepPacketStart,
                                     S::StepCommand, S::StepNextPacket, S::StepPacketStart,
                                     S::StepReadAddress, S::StepEndOfCapture}));
}

} // namespace
} // namespace trftest
