// Anchoring and walking: resets inside a packet, the end of the capture,
// packets without an end, and idle-clock error frames between packets.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DecoderFixture.h"

namespace trftest {
namespace {

using S = DecodeStep;

constexpr U8 kFirst = FRAME_FLAG_PACKET_FIRST;
constexpr U8 kLast = FRAME_FLAG_PACKET_LAST;
// A one-word packet both opens and closes on the same frame, so it carries both flags.
constexpr U8 kLone = FRAME_FLAG_PACKET_FIRST | FRAME_FLAG_PACKET_LAST;
// Compared as a whole with the summary of each error step, so the wording must match to the final
// full stop.
constexpr const char* kIdleClockError =
    "Error: The initial (idle) state of the CLK line does not match the settings.";

std::vector<S> Codes(const std::vector<StepRecord>& steps) {
    std::vector<S> codes;
    for (const StepRecord& step : steps)
        codes.push_back(step.step);
    return codes;
}

// The frames 0 to count - 1, so Range(3) is {0, 1, 2}. Comparing it with ConsumedFrames catches a
// frame skipped, repeated or taken out of order.
std::vector<U64> Range(U64 count) {
    std::vector<U64> frames;
    for (U64 f = 0; f < count; ++f)
        frames.push_back(f);
    return frames;
}

TEST(DecoderAnchor, NewDecoderLiesOutsideEveryPacket) {
    const TransactionDecoder decoder;
    EXPECT_EQ(decoder.PacketFirstFrame(), TransactionDecoder::kNoFrame);
    EXPECT_EQ(decoder.PacketLastFrame(), TransactionDecoder::kNoFrame);
    EXPECT_TRUE(decoder.SummaryText().Empty());
    EXPECT_TRUE(decoder.HexText().Empty());
}

TEST(DecoderAnchor, ResetInsideAPacketStartsAtItsFirstFrame) {
    FrameLog log;
    // The one-word packet takes frame 0, which puts the next packet at frames 1 to 3.
    log.AddPacket({{0x8F}});
    // 0x7C is a read (0x40), continuous (0x20), from address 0x1C. In each later pair the second
    // value is the MISO byte, the one a read shows.
    log.AddPacket({{0x7C}, {0x00, 0x05}, {0x00, 0x00}});
    TransactionDecoder decoder;

    // Frame 3 is the packet's last word. It has no meaning without the address word at frame 1, so
    // the reset goes back there.
    decoder.ResetAtFrame(log, 3);
    EXPECT_EQ(decoder.PacketFirstFrame(), 1u);
    EXPECT_EQ(decoder.PacketLastFrame(), 3u);
    EXPECT_EQ(decoder.NextFrame(), 1u);
    // Opening the packet is a step of its own that consumes no frame; frame 1 is consumed by the
    // step after it.
    EXPECT_EQ(decoder.DecodeNext(log), S::StepPacketStart);
    EXPECT_EQ(decoder.DecodeNext(log), S::StepReadAddress);
    EXPECT_EQ(decoder.CurrentFrame(), 1u);
    EXPECT_EQ(decoder.DecodeNext(log), S::StepReadData);

    // Again inside the same packet: back to its start, texts cleared, the
    // transaction's hex kept until the next one begins.
    decoder.ResetAtFrame(log, 2);
    EXPECT_EQ(decoder.LastStep(), S::StepNone);
    EXPECT_EQ(decoder.TransactionLength(), 0u);
    EXPECT_EQ(decoder.CurrentFrame(), TransactionDecoder::kNoFrame);
    EXPECT_TRUE(decoder.MosiText().Empty());
    // The address byte comes from MOSI, then 05 and 00 from MISO. Only one data step was taken
    // before the reset, so the hex covers the whole transaction and not just the words stepped
    // through.
    EXPECT_EQ(decoder.HexText().Content(), "7C 05 00");
    EXPECT_EQ(decoder.DecodeNext(log), S::StepPacketStart);
    EXPECT_EQ(decoder.NextFrame(), 1u);
    EXPECT_EQ(decoder.DecodeNext(log), S::StepReadAddress);
    EXPECT_EQ(decoder.CurrentFrame(), 1u);
}

TEST(DecoderAnchor, EndOfCaptureChangesNothingButTheStep) {
    FrameLog log;
    log.AddPacket({{0x41}});
    TransactionDecoder decoder;
    const std::vector<StepRecord> steps = Walk(log, decoder);
    ASSERT_EQ(Codes(steps), (std::vector<S>{S::StepPacketStart, S::StepReadAddress, S::StepEndOfCapture}));
    // Asking again at the end must be harmless, so the step is repeated and the frame numbers and
    // texts are checked after each call.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(decoder.DecodeNext(log), S::StepEndOfCapture);
        EXPECT_EQ(decoder.NextFrame(), 1u);
        EXPECT_EQ(decoder.CurrentFrame(), 0u);
        // 0x41 is the read bit 0x40 with address 0x01. The brackets are empty because no data word
        // follows the address.
        EXPECT_EQ(decoder.SummaryText().Content(), "Read( 0x01 /*ISO Control*/ ) => []");
    }
    // A single access at the capture's end reaches one frame beyond it.
    EXPECT_EQ(decoder.TransactionFirstFrame() + decoder.TransactionLength(), 2u);
}

TEST(DecoderAnchor, ResetBeyondTheCaptureReadsNothing) {
    FrameLog log;
    log.AddPacket({{0x8F}});
    TransactionDecoder decoder;
    decoder.ResetAtFrame(log, 5);
    // Both bounds take the requested frame number itself, not kNoFrame, although the capture holds
    // only frame 0.
    EXPECT_EQ(decoder.PacketFirstFrame(), 5u);
    EXPECT_EQ(decoder.PacketLastFrame(), 5u);
    // The end is reported at once, with no StepPacketStart before it.
    EXPECT_EQ(decoder.DecodeNext(log), S::StepEndOfCapture);
}

TEST(DecoderAnchor, FramesAddedAfterAResetAppearAtTheNext) {
    FrameLog log;
    log.AddWord({0x3D}, kFirst);
    log.AddWord({0x00}, 0);
    TransactionDecoder decoder;
    // Only frames 0 and 1 exist here and neither has the closing flag, so the packet is bounded by
    // the last frame present.
    decoder.ResetAtFrame(log, 0);
    EXPECT_EQ(decoder.PacketLastFrame(), 1u);
    // This frame 2 closes the packet, but the bounds were set by the reset above and still end at
    // frame 1.
    log.AddWord({0x30}, kLast);
    decoder.DecodeNext(log);
    EXPECT_EQ(decoder.DecodeNext(log), S::StepWriteAddress);
    // 0x3D is a continuous write (0x20) to address 0x1D. The summary lists 00 alone: the 0x30
    // added later lies outside the bounds in force.
    EXPECT_EQ(decoder.SummaryText().Content(), "WriteCont( 0x1D /*TX length byte1*/, [00] )");
    // A new reset looks at the flags again and now finds the closing one at frame 2.
    decoder.ResetAtFrame(log, 2);
    EXPECT_EQ(decoder.PacketFirstFrame(), 0u);
    EXPECT_EQ(decoder.PacketLastFrame(), 2u);
}

// Flag patterns without a closing flag where one is expected. However the
// packets are bounded, a walk consumes every frame once.
struct UnendedCase {
    const char* name;
    // One entry for each frame, so the length of this list is also the length of the capture.
    std::vector<U8> flags;
    std::vector<U64> packetStarts; // mPacketFirstFrame at each StepPacketStart
};

void PrintTo(const UnendedCase& c, std::ostream* os) { *os << c.name; }

class UnendedPacketTest : public ::testing::TestWithParam<UnendedCase> {};

TEST_P(UnendedPacketTest, EveryFrameIsConsumedOnce) {
    const UnendedCase& c = GetParam();
    FrameLog log;
    // A mix of commands, single and continuous accesses, repeated.
    const std::vector<U64> traffic = {0x8F, 0x01, 0x21, 0x7C, 0x00, 0x00, 0x91, 0x3D, 0x00, 0x30};
    // The traffic repeats after ten words, so frame 10 carries 0x8F again. Depending on where the
    // flags cut it, a byte may be read as an address or as data; the test therefore checks frames
    // and packet starts, not step codes.
    for (size_t i = 0; i < c.flags.size(); ++i)
        log.AddWord({traffic[i % traffic.size()], 0x05}, c.flags[i]);
    TransactionDecoder decoder;
    std::vector<U64> starts;
    std::vector<StepRecord> steps;
    decoder.ResetAtFrame(log, 0);
    // Walk is not used because a StepRecord has no packet bounds, which must be read from the
    // decoder while it stands at the packet start. The limit, 80 steps for seven frames, turns an
    // endless walk into a failed assertion.
    for (size_t i = 0; i < 10 * c.flags.size() + 10; ++i) {
        decoder.DecodeNext(log);
        steps.push_back(Record(decoder));
        if (decoder.LastStep() == S::StepPacketStart) starts.push_back(decoder.PacketFirstFrame());
        if (decoder.LastStep() == S::StepEndOfCapture) break;
    }
    ASSERT_EQ(steps.back().step, S::StepEndOfCapture);
    EXPECT_EQ(ConsumedFrames(steps), Range(c.flags.size()));
    EXPECT_EQ(starts, c.packetStarts);
}

// In StartsWithoutEnds the start flags at frames 0, 3 and 5 give the packets 0 to 2, 3 to 4 and 5
// to 8.
const std::vector<UnendedCase> kUnendedCases = {
    // No enable line: only the first frame opens a packet.
    {"NoEnableLine", {kFirst, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0}},
    {"NoFlagsAtAll", {0, 0, 0, 0, 0, 0, 0}, {0}},
    // Windows whose ends were never seen: the next window's start bounds each.
    {"StartsWithoutEnds", {kFirst, 0, 0, kFirst, 0, kFirst, 0, 0, 0}, {0, 3, 5}},
    // A capture that stops inside a packet.
    {"EndsInsideAPacket", {kFirst, 0, kLast, kFirst, 0, 0, 0}, {0, 3}},
    {"LoneWordsOnly", {kLone, kLone, kLone, kLone}, {0, 1, 2, 3}},
};

// The case name becomes part of the test name, so it must be unique in its table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Flags, UnendedPacketTest, ::testing::ValuesIn(kUnendedCases),
                         [](const ::testing::TestParamInfo<UnendedCase>& item) { return item.param.name; });

TEST(DecoderWalk, ContinuousWriteWithoutEnableRunsToTheCaptureEnd) {
    FrameLog log;
    log.AddWord({0x3D}, kFirst);
    log.AddWord({0x00}, 0);
    log.AddWord({0x30}, 0);
    log.AddWord({0x26}, 0);
    TransactionDecoder decoder;
    const std::vector<StepRecord> steps = Walk(log, decoder);
    ASSERT_EQ(Codes(steps), (std::vector<S>{S::StepPacketStart, S::StepWriteAddress, S::StepWriteData,
                                            S::StepWriteData, S::StepWriteData, S::StepEndOfCapture}));
    // steps[0] is the packet start, so this is the address step. It already lists all three data
    // bytes, which means the decoder reads ahead to the end of the transaction.
    EXPECT_EQ(steps[1].summary, "WriteCont( 0x1D /*TX length byte1*/, [00 30 26] )");
    // The address moves up by one with each data word: 0x1D, 0x1E, then 0x1F, the FIFO. The third
    // data word, 0x26, is therefore named as FIFO data.
    EXPECT_EQ(steps[4].summary, "FIFO I/O register=0x26");
}

// Error frames sit between packets, flagged 0x81 with no word in them.
struct ErrorCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*build)(FrameLog&);
    std::vector<S> codes;
    // Frame numbers in the capture at which a StepError is expected, in walking order.
    std::vector<U64> errorFrames;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorFrameTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorFrameTest, IsOneTransactionOfItsOwn) {
    const ErrorCase& c = GetParam();
    FrameLog log;
    c.build(log);
    TransactionDecoder decoder;
    const std::vector<StepRecord> steps = Walk(log, decoder);
    EXPECT_EQ(Codes(steps), c.codes);
    EXPECT_EQ(ConsumedFrames(steps), Range(log.GetNumFrames())) << "no packet decoded twice";

    std::vector<U64> errors;
    for (const StepRecord& step : steps) {
        if (step.step != S::StepError) continue;
        errors.push_back(step.currentFrame);
        EXPECT_EQ(step.summary, kIdleClockError);
        EXPECT_EQ(step.mosi, "Error");
        EXPECT_EQ(step.miso, "Error");
        // An error frame has no word to show. Where a packet comes before it, this also checks
        // that the hex of the earlier transaction is gone.
        EXPECT_EQ(step.hex, "");
        EXPECT_EQ(step.transactionFirstFrame, step.currentFrame);
        EXPECT_EQ(step.transactionLength, 1u);
    }
    EXPECT_EQ(errors, c.errorFrames);
}

const std::vector<ErrorCase> kErrorCases = {
    {"BetweenTwoPackets",
     [](FrameLog& log) {
         log.AddPacket({{0x01}, {0x21}});
         log.AddErrorFrame();
         log.AddPacket({{0x8F}});
     },
     {S::StepPacketStart, S::StepWriteAddress, S::StepWriteData, S::StepNextPacket, S::StepPacketStart,
      S::StepError, S::StepNextPacket, S::StepPacketStart, S::StepCommand, S::StepEndOfCapture},
     {2}},
    // The end flag of a one-word packet is seen before its start flag.
    {"AfterALoneWord",
     [](FrameLog& log) {
         log.AddPacket({{0x8F}});
         log.AddErrorFrame();
         log.AddPacket({{0x91}});
     },
     {S::StepPacketStart, S::StepCommand, S::StepNextPacket, S::StepPacketStart, S::StepError,
      S::StepNextPacket, S::StepPacketStart, S::StepCommand, S::StepEndOfCapture},
     {1}},
    {"TwoInARow",
     [](FrameLog& log) {
         // The errors land on frames 2 and 3. They share one StepPacketStart, with no
         // StepNextPacket between them, yet each is a transaction of length 1.
         log.AddPacket({{0x41}, {0x00}});
         log.AddErrorFrame();
         log.AddErrorFrame();
         log.AddPacket({{0x01}, {0x21}});
     },
     {S::StepPacketStart, S::StepReadAddress, S::StepReadData, S::StepNextPacket, S::StepPacketStart,
      S::StepError, S::StepError, S::StepNextPacket, S::StepPacketStart, S::StepWriteAddress,
      S::StepWriteData, S::StepEndOfCapture},
     {2, 3}},
    {"FirstInTheCapture",
     [](FrameLog& log) {
         log.AddErrorFrame();
         log.AddPacket({{0x8F}});
     },
     {S::StepPacketStart, S::StepError, S::StepNextPacket, S::StepPacketStart, S::StepCommand,
      S::StepEndOfCapture},
     {0}},
    {"LastInTheCapture",
     [](FrameLog& log) {
         // With nothing after the error frame, the walk goes from StepError straight to
         // StepEndOfCapture, without a StepNextPacket.
         log.AddPacket({{0x8F}});
         log.AddErrorFrame();
     },
     {S::StepPacketStart, S::StepCommand, S::StepNextPacket, S::StepPacketStart, S::StepError,
      S::StepEndOfCapture},
     {1}},
    // A single access that ends its packet must not show the error frame's
    // empty word as its data byte.
    {"AfterASingleWriteEndingItsPacket",
     [](FrameLog& log) {
         log.AddPacket({{0x01}});
         log.AddErrorFrame();
     },
     {S::StepPacketStart, S::StepWriteAddress, S::StepNextPacket, S::StepPacketStart, S::StepError,
      S::StepEndOfCapture},
     {1}},
};

INSTANTIATE_TEST_SUITE_P(Placements, ErrorFrameTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& item) { return item.param.name; });

TEST(DecoderWalk, ResetAtAnErrorFrameAnchorsOnItAlone) {
    FrameLog log;
    log.AddPacket({{0x01}, {0x21}});
    log.AddErrorFrame();
    log.AddPacket({{0x8F}});
    TransactionDecoder decoder;
    // Frame 2 lies between the packets at frames 0 to 1 and frame 3; neither neighbour may be
    // drawn into its bounds.
    decoder.ResetAtFrame(log, 2);
    EXPECT_EQ(decoder.PacketFirstFrame(), 2u);
    EXPECT_EQ(decoder.PacketLastFrame(), 2u);
    // This step is the packet start; the error itself comes with the next one.
    decoder.DecodeNext(log);
    EXPECT_EQ(decoder.DecodeNext(log), S::StepError);
    EXPECT_EQ(decoder.MosiValue(), 0);
    EXPECT_EQ(decoder.MisoValue(), 0);
    // The register address is -1 and not 0, since 0 is a valid register address.
    EXPECT_EQ(decoder.RegisterAddress(), -1);
    EXPECT_FALSE(decoder.Command());
}

} // namespace
} // namespace trftest
