// Bubble texts and the decoder cache behind them.
#include "support/ResultsFixture.h"

namespace resultstest {
namespace {

using Strings = std::vector<std::string>;

const std::string kIsoControl21 =
    "ISO Control=0x21 => [ISO15693 low bit rate, 6.62 kbps, one subcarrier, 1 out of 256] "
    "[NFC or Card Emulation Mode] [Direct Mode 0] [RX CRC (CRC is present in the "
    "response)] ";
const Strings kErrorBubble = {"Error", "Settings mismatch",
                              "The initial (idle) state of the CLK line does not match the settings."};

// Frames are numbered across the whole capture, so AddSession gives frames 0 and 1 to packet 0,
// frames 2 to 6 to packet 1 and frame 7 to packet 2. The tests name frames by these numbers, and
// adding a byte to a packet shifts the ones after it.
class BubbleText : public ResultsTest {
  protected:
    // Packet 0: a write to ISO Control; packet 1: Reset FIFO, then a
    // continuous write of TX length and one FIFO byte; packet 2: a command.
    void AddSession() {
        AddPacket({{0, 0x01, 0x11}, {120, 0x21, 0x22}});
        AddPacket({{2400, 0x8F}, {2520, 0x3D}, {2640, 0x00}, {2760, 0x10}, {2880, 0x26}});
        AddPacket({{4800, 0x80}});
    }
    // Both counters run on over the requests of a test, so a test that has asked before compares
    // with a count it saved.
    U64 Resets() { return Results().GetBubbleCacheStats().resets; }
    U64 Steps() { return Results().GetBubbleCacheStats().steps; }
};

TEST_F(BubbleText, OffersTheNumberThenTheDecodedText) {
    AddSession();
    EXPECT_EQ(MosiBubble(1), (Strings{"0x21", kIsoControl21}));
    EXPECT_EQ(MisoBubble(1), (Strings{"0x22", "22-Ignored"}));
    EXPECT_EQ(MosiBubble(0), (Strings{"0x01", "Write( 0x01 /*ISO Control*/ )"}));
    EXPECT_EQ(MisoBubble(0), (Strings{"0x11", "0x11-Ignored"}));
    // The last byte of the packet's run lands in the FIFO, since the two before it filled the TX
    // length registers.
    EXPECT_EQ(MosiBubble(6), (Strings{"0x26", "FIFO I/O register=0x26"}));
}

TEST_F(BubbleText, FirstRequestAnchorsAtItsFrameAndDecodesUpToIt) {
    AddSession();
    MosiBubble(3);
    EXPECT_EQ(Resets(), 1u);
    // Packet start, then frames 2 and 3.
    EXPECT_EQ(Steps(), 3u);
    EXPECT_EQ(Results().GetDecoder().CurrentFrame(), 3u);
}

TEST_F(BubbleText, MisoAfterMosiOfTheSameFrameCostsNothing) {
    AddSession();
    MosiBubble(1);
    const U64 steps = Steps();
    EXPECT_EQ(MisoBubble(1), (Strings{"0x22", "22-Ignored"}));
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Resets(), 1u);
}

TEST_F(BubbleText, AscendingFramesOfAPacketStepOncePerFrame) {
    AddSession();
    MosiBubble(2);
    const U64 steps = Steps();
    for (U64 frame = 3; frame <= 6; ++frame) {
        MosiBubble(frame);
        MisoBubble(frame);
        // Frame 3 must stand at steps + 1 and frame 6 at steps + 4; a MISO request that decoded
        // again would push the count past this.
        EXPECT_EQ(Steps(), steps + (frame - 2)) << "frame " << frame;
    }
    EXPECT_EQ(Resets(), 1u);
}

TEST_F(BubbleText, AStepBackReanchorsAndDecodesFromThePacketStart) {
    AddSession();
    const Strings later = MosiBubble(6);
    const Strings earlier = MosiBubble(4);
    // Frame 4 lies behind the decoder at frame 6, which costs a second reset. Its text needs the
    // 0x3D of frame 3 to be read as a TX length byte.
    EXPECT_EQ(Resets(), 2u);
    EXPECT_EQ(earlier,
              (Strings{"0x00", "TX length byte1=0x00 => [High/Middle Nibbles of Complete Bytes: 00] "}));
    // Going forward again from there needs no further re-anchor.
    EXPECT_EQ(MosiBubble(6), later);
    EXPECT_EQ(Resets(), 2u);
}

TEST_F(BubbleText, AJumpToALaterPacketSkipsThePacketsBetween) {
    for (U64 p = 0; p < 50; ++p)
        AddPacket({{p * 2400, 0x01}, {p * 2400 + 120, 0x21}});
    MosiBubble(0);
    const U64 steps = Steps();
    // With two frames to a packet, frame 91 is the second of packet 45: 45 * 2 + 1.
    EXPECT_EQ(MosiBubble(91), (Strings{"0x21", kIsoControl21}));
    EXPECT_EQ(Resets(), 2u);
    // Packet start and the packet's two frames, nothing of packets 1 to 44.
    EXPECT_EQ(Steps() - steps, 3u);
}

TEST_F(BubbleText, AWalkOverEveryFrameReanchorsOncePerPacket) {
    AddSession();
    for (U64 frame = 0; frame < 8; ++frame) {
        MosiBubble(frame);
        MisoBubble(frame);
    }
    EXPECT_EQ(Resets(), 3u);
    // Per packet its start and its frames: no frame is decoded twice.
    EXPECT_EQ(Steps(), 3u + 8u);
}

TEST_F(BubbleText, ErrorFramesShowTheirThreeTextsOnEitherLine) {
    AddPacket({{0, 0x8F}});
    AddErrorFrame(2400, 2800);
    AddPacket({{4800, 0x01}, {4920, 0x21}});
    EXPECT_EQ(MosiBubble(1), kErrorBubble);
    EXPECT_EQ(MisoBubble(1), kErrorBubble);
    // The error frame moved the cache; the next packet decodes as usual.
    EXPECT_EQ(Results().GetDecoder().CurrentFrame(), 1u);
    // Frame 3 is the 0x21 of the last packet; it reads as ISO Control because of the 0x01 in frame
    // 2 before it.
    EXPECT_EQ(MosiBubble(3), (Strings{"0x21", kIsoControl21}));
}

TEST_F(BubbleText, UsesTheRequestedBaseAndWordWidth) {
    Settings().mBitsPerWord = 12;
    AddPacket({{0, 0x8F}});
    // Twelve bits take three hex digits, so 0x8F shows as 0x08F, while the command text keeps its
    // two.
    EXPECT_EQ(MosiBubble(0), (Strings{"0x08F", "Command( 0x0F /*Reset*/ )"}));
    const Strings decimal = Host().Bubble(0, Settings().mMosiChannel, Decimal);
    ASSERT_EQ(decimal.size(), 2u);
    EXPECT_EQ(decimal[0], "143");
}

TEST_F(BubbleText, AnExportLeavesTheCacheAlone) {
    AddSession();
    MosiBubble(4);
    const auto decoder = Results().GetDecoder().CurrentFrame();
    const U64 steps = Steps();
    // The export covers all eight frames; had it moved the cached decoder off frame 4, the MISO
    // request below would cost new steps.
    Export();
    EXPECT_EQ(Results().GetDecoder().CurrentFrame(), decoder);
    EXPECT_EQ(MisoBubble(4), (Strings{"0x00", "00-Ignored"}));
    EXPECT_EQ(Steps(), steps);
}

} // namespace
} // namespace resultstest
