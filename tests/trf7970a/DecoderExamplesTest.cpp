// Whole walks over small captures: every step's code and the four texts.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DecoderFixture.h"

namespace trftest {
namespace {

using S = DecodeStep;

// One expected row of a walk. Only the step code is compulsory: a row may stop after any member,
// and the defaults behind it switch those checks off. The bare StepWriteAddress row in TwoPackets
// therefore checks the code and no text.
struct Expect {
    DecodeStep step;
    // Unchecked where null, and for steps that consume nothing.
    const char* summary = nullptr;
    // MOSI text. On command, address and write data steps it carries the meaning. On a read data
    // step the chip is talking, so the MOSI word is shown as "0x00-Ignored".
    const char* mosi = nullptr;
    // MISO text, the mirror of the MOSI one. The ignored word of a write data step is printed
    // without a prefix ("00-Ignored"), that of a command or address step with one
    // ("0x00-Ignored").
    const char* miso = nullptr;
    // Hex text of the whole transaction, the same at its address step and its data steps. The
    // space after the first byte stays when no data follows: "8F " for a command, but "01 21" for
    // a write with its byte.
    const char* hex = nullptr;
    // Frames in the transaction, first byte included. A single access counts 2 even when its data
    // frame is absent ("0C " has length 2), a continuous one counts what its packet holds: 5 for
    // 35 11 22 33 44, 1 for a lone 7C. Zero leaves the length unchecked.
    U64 length = 0;
};

struct ExampleCase {
    const char* name;
    // Outer vector: packets; inner: the words of one packet, MOSI first and then MISO. A MISO left
    // out reads as 0, hence the many "0x00-Ignored" texts. Frames are numbered from 0 straight
    // across the packets.
    std::vector<std::vector<Word>> packets;
    // StepPacketStart precedes the words of each packet and StepNextPacket stands between two
    // packets. Neither consumes a frame, so a walk has more steps than frames.
    std::vector<Expect> steps; // the whole walk, its end of capture included
};

// GoogleTest finds this through the argument's namespace and prints the case name in failures,
// instead of a dump of the object's bytes.
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

// The trailing space belongs to the text, since each bracketed field is followed by one. Dropping
// it here makes the comparison fail.
constexpr const char* kIsoControl21 = "ISO Control=0x21 => [ISO15693 low bit rate, 6.62 kbps, one "
                                      "subcarrier, 1 out of 256] [NFC or Card Emulation "
                                      "Mode] [Direct Mode 0] [RX CRC (CRC is present in the response)] ";
// Same fields as for 0x21: the number is printed whole, while the fields are taken from the low
// byte, and 0x121 & 0xFF is 0x21.
constexpr const char* kIsoControl121 =
    "ISO Control=0x121 => [ISO15693 low bit rate, 6.62 kbps, one subcarrier, 1 out of 256] [NFC or Card "
    "Emulation Mode] [Direct Mode 0] [RX CRC (CRC is present in the response)] ";
// Bit 5, set in 0x21, is clear in 0x08, so the mode reads RFID instead of NFC or Card Emulation.
constexpr const char* kIsoControl08 =
    "ISO Control=0x08 => [ISO14443A RX bit rate, 106 kbps] [RFID Mode] [Direct "
    "Mode 0] [RX CRC (CRC is present in the response)] ";
constexpr const char* kFifo05 = "FIFO status=0x05 => [Bytes in the FIFO to read out: 5] ";
// Reached in two ways: directly by a write to 0x1D, and as the second byte of a continuous read
// from 0x1C, because the address moves up by one per data byte.
constexpr const char* kTxLength1Zero = "TX length byte1=0x00 => [High/Middle Nibbles of Complete Bytes: 00] ";
// A continuous write from 0x15 arrives here with its third byte (0x15, 0x16, 0x17) and then stops
// advancing, so the fourth byte, 0x44, gets the same register name. The FIFO register 0x1F holds
// the address in the same way.
constexpr const char* kNfcId33 = "NFCID1 Number (up to 10 bytes wide)=0x33 => [??] ";
constexpr const char* kNfcId44 = "NFCID1 Number (up to 10 bytes wide)=0x44 => [??] ";
// 0x8F without its top bit is 0x0F. The same text is expected from 0x1C8F, whose low byte is also
// 0x8F.
constexpr const char* kReset = "Command( 0x0F /*Reset*/ )";

// The first byte of a transaction steers each row. 0x80 marks a command; otherwise 0x40 means read
// and 0x20 continuous, and the low five bits are the command code or register address. So 0x7C =
// 0x40 + 0x20 + 0x1C is a continuous read from 0x1C, and 0x01 a single write to register 1. A
// single access takes one data frame, after which the next frame is a new first byte; a continuous
// access takes the rest of its packet. Neither crosses into the next packet.
const std::vector<ExampleCase> kExamples = {
    {"Command",
     {{{0x8F}}},
     {{S::StepPacketStart},
      {S::StepCommand, kReset, kReset, "0x00-Ignored", "8F ", 1},
      {S::StepEndOfCapture}}},
    {"UnknownCommand",
     {{{0x9B, 0x42}}},
     {{S::StepPacketStart},
      {S::StepCommand, "Command( 0x1B /*??*/ )", "Command( 0x1B /*??*/ )", "0x42-Ignored", "9B ", 1},
      {S::StepEndOfCapture}}},
    {"SingleWrite",
     {{{0x01}, {0x21}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress, "Write( 0x01 /*ISO Control*/, [21] )", "Write( 0x01 /*ISO Control*/ )",
       "0x00-Ignored", "01 21", 2},
      {S::StepWriteData, kIsoControl21, kIsoControl21, "00-Ignored", "01 21", 2},
      {S::StepEndOfCapture}}},
    {"ContinuousRead",
     {{{0x7C, 0x00}, {0x00, 0x05}, {0x00, 0x00}}},
     {{S::StepPacketStart},
      {S::StepReadAddress, "ReadCont( 0x1C /*FIFO status*/ ) => [05 00]", "ReadCont( 0x1C /*FIFO status*/ )",
       "0x00-Ignored", "7C 05 00", 3},
      {S::StepReadData, kFifo05, "0x00-Ignored", kFifo05, "7C 05 00", 3},
      {S::StepReadData, kTxLength1Zero, "0x00-Ignored", kTxLength1Zero, "7C 05 00", 3},
      {S::StepEndOfCapture}}},
    {"ContinuousWriteStaysOnNfcId",
     {{{0x35}, {0x11}, {0x22}, {0x33}, {0x44}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress, "WriteCont( 0x15 /*RESERVED*/, [11 22 33 44] )", "WriteCont( 0x15 /*RESERVED*/ )",
       "0x00-Ignored", "35 11 22 33 44", 5},
      {S::StepWriteData, "RESERVED=0x11 => [??] ", "RESERVED=0x11 => [??] ", "00-Ignored"},
      {S::StepWriteData, "NFC Low Field Detection Level=0x22 => [??] "},
      {S::StepWriteData, kNfcId33, kNfcId33},
      {S::StepWriteData, kNfcId44, kNfcId44, nullptr, "35 11 22 33 44"},
      {S::StepEndOfCapture}}},
    {"ContinuousWriteStaysOnFifo",
     {{{0x3E}, {0x01}, {0x02}, {0x03}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress, "WriteCont( 0x1E /*TX length byte2*/, [01 02 03] )", nullptr, nullptr,
       "3E 01 02 03", 4},
      {S::StepWriteData,
       "TX length byte2=0x01 => [Last byte is incomplete] [Bits of the last broken byte: 0] [Low "
       "Nibble of Complete Bytes: 00] "},
      {S::StepWriteData, "FIFO I/O register=0x02", "FIFO I/O register=0x02"},
      {S::StepWriteData, "FIFO I/O register=0x03", "FIFO I/O register=0x03"},
      {S::StepEndOfCapture}}},
    {"RegisterWithoutList",
     {{{0x04}, {0x12}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress, "Write( 0x04 /*TX timer setting, H-byte*/, [12] )"},
      {S::StepWriteData, "TX timer setting, H-byte=0x12 => [??] "},
      {S::StepEndOfCapture}}},
    {"MoreFramesThanTheAccessNeeds",
     {{{0x41, 0x00}, {0x00, 0x08}, {0x0C, 0x00}}},
     {{S::StepPacketStart},
      {S::StepReadAddress, "Read( 0x01 /*ISO Control*/ ) => [08]", "Read( 0x01 /*ISO Control*/ )",
       "0x00-Ignored", "41 08", 2},
      {S::StepReadData, kIsoControl08, "0x00-Ignored", kIsoControl08, "41 08", 2},
      // The spare frame is a new first byte, and the last frame there is.
      {S::StepWriteAddress, "Write( 0x0C /*IRQ status*/, [] )", "Write( 0x0C /*IRQ status*/ )",
       "0x00-Ignored", "0C ", 2},
      {S::StepEndOfCapture}}},
    {"LoneContinuousRead",
     {{{0x7C}}},
     {{S::StepPacketStart},
      {S::StepReadAddress, "ReadCont( 0x1C /*FIFO status*/ ) => []", "ReadCont( 0x1C /*FIFO status*/ )",
       "0x00-Ignored", "7C ", 1},
      {S::StepEndOfCapture}}},
    {"LoneContinuousWriteBeforeAPacket",
     {{{0x3F}}, {{0x8F}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress, "WriteCont( 0x1F /*FIFO I/O register*/, [] )",
       "WriteCont( 0x1F /*FIFO I/O register*/ )", nullptr, "3F ", 1},
      {S::StepNextPacket},
      {S::StepPacketStart},
      {S::StepCommand, kReset, kReset, "0x00-Ignored", "8F ", 1},
      {S::StepEndOfCapture}}},
    {"SingleWriteAsTheOnlyFrame",
     {{{0x01}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress, "Write( 0x01 /*ISO Control*/, [] )", "Write( 0x01 /*ISO Control*/ )",
       "0x00-Ignored", "01 ", 2},
      {S::StepEndOfCapture}}},
    // The next packet's first word was never part of the access: no byte in
    // the brackets, and it is decoded once, as the next first byte.
    {"SingleWriteEndingItsPacket",
     {{{0x01}}, {{0x8F}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress, "Write( 0x01 /*ISO Control*/, [] )", "Write( 0x01 /*ISO Control*/ )",
       "0x00-Ignored", "01 ", 2},
      {S::StepNextPacket},
      {S::StepPacketStart},
      {S::StepCommand, kReset, kReset, "0x00-Ignored", "8F ", 1},
      {S::StepEndOfCapture}}},
    {"SingleReadEndingItsPacket",
     {{{0x41, 0x11}}, {{0x9B, 0x77}}},
     {{S::StepPacketStart},
      {S::StepReadAddress, "Read( 0x01 /*ISO Control*/ ) => []", "Read( 0x01 /*ISO Control*/ )",
       "0x11-Ignored", "41 ", 2},
      {S::StepNextPacket},
      {S::StepPacketStart},
      {S::StepCommand, "Command( 0x1B /*??*/ )", nullptr, "0x77-Ignored", "9B ", 1},
      {S::StepEndOfCapture}}},
    {"TwoPackets",
     {{{0x01}, {0x21}}, {{0x4C, 0x00}, {0x00, 0x81}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress},
      {S::StepWriteData, kIsoControl21},
      {S::StepNextPacket},
      {S::StepPacketStart},
      {S::StepReadAddress, "Read( 0x0C /*IRQ status*/ ) => [81]", nullptr, nullptr, "4C 81", 2},
      {S::StepReadData, "IRQ status=0x81 => [No Response/RF Coll. avoid. not fnshd] [End of TX] "},
      {S::StepEndOfCapture}}},
    // How drivers talk to the chip: reset the FIFO, start a transmission,
    // then the length bytes run on into the FIFO register.
    {"CommandsAndContinuousWriteInOneWindow",
     {{{0x8F}, {0x91}, {0x3D}, {0x00}, {0x30}, {0x26}}},
     {{S::StepPacketStart},
      {S::StepCommand, kReset, kReset, "0x00-Ignored", "8F ", 1},
      {S::StepCommand, "Command( 0x11 /*Transmission with CRC*/ )",
       "Command( 0x11 /*Transmission with CRC*/ )", "0x00-Ignored", "91 ", 1},
      {S::StepWriteAddress, "WriteCont( 0x1D /*TX length byte1*/, [00 30 26] )",
       "WriteCont( 0x1D /*TX length byte1*/ )", "0x00-Ignored", "3D 00 30 26", 4},
      {S::StepWriteData, kTxLength1Zero, kTxLength1Zero, "00-Ignored", "3D 00 30 26", 4},
      {S::StepWriteData,
       "TX length byte2=0x30 => [Bits of the last broken byte: 0] [Low Nibble of Complete Bytes: 03] "},
      {S::StepWriteData, "FIFO I/O register=0x26", "FIFO I/O register=0x26", "00-Ignored"},
      {S::StepEndOfCapture}}},
    // Hex texts show the low 32 bits; the access bits, the code and the
    // field texts read the low byte only.
    {"WideWords",
     {{{0x1F01, 0xABCD}, {0x0121, 0x0100}}, {{0x1C8F}}, {{0xFFFFFF8F, 0xFFFFFFFF}}, {{0x1234567801}, {0x21}}},
     {{S::StepPacketStart},
      {S::StepWriteAddress, "Write( 0x01 /*ISO Control*/, [121] )", "Write( 0x01 /*ISO Control*/ )",
       "0xABCD-Ignored", "1F01 121", 2},
      {S::StepWriteData, kIsoControl121, kIsoControl121, "100-Ignored", "1F01 121", 2},
      {S::StepNextPacket},
      {S::StepPacketStart},
      {S::StepCommand, kReset, kReset, "0x00-Ignored", "1C8F ", 1},
      {S::StepNextPacket},
      {S::StepPacketStart},
      {S::StepCommand, kReset, kReset, "0xFFFFFFFF-Ignored", "FFFFFF8F ", 1},
      {S::StepNextPacket},
      {S::StepPacketStart},
      {S::StepWriteAddress, "Write( 0x01 /*ISO Control*/, [21] )", nullptr, nullptr, "34567801 21", 2},
      {S::StepWriteData, kIsoControl21},
      {S::StepEndOfCapture}}},
};

// Compares contents, since the left side is a std::string. The null test must come first:
// comparing a std::string with a null pointer is undefined. A mismatch is not fatal, so one run
// reports all wrong texts of a step.
void ExpectIfGiven(const char* what, const std::string& got, const char* want) {
    if (want != nullptr) {
        EXPECT_EQ(got, want) << what;
    }
}

class DecoderExampleTest : public ::testing::TestWithParam<ExampleCase> {};

// Lays the packets down, walks them with a new decoder, then checks twice: step by step against
// the table, and over the whole walk for frames skipped, repeated or out of order.
TEST_P(DecoderExampleTest, WalksAsExpected) {
    const ExampleCase& example = GetParam();
    FrameLog log;
    // Total of words laid down, one frame for each, used below as the frame number just past the
    // capture.
    U64 frames = 0;
    for (const auto& packet : example.packets) {
        log.AddPacket(packet);
        frames += packet.size();
    }
    TransactionDecoder decoder;
    const std::vector<StepRecord> steps = Walk(log, decoder);

    // Fatal, because the loop indexes the expected rows with the positions of the actual steps and
    // would run past the end of a shorter table.
    ASSERT_EQ(steps.size(), example.steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const Expect& want = example.steps[i];
        const StepRecord& got = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        // Fatal as well: after a wrong code the remaining rows no longer line up with the walk,
        // and their text mismatches would only be noise. The trace above adds the step number to
        // any failure.
        ASSERT_EQ(got.step, want.step);
        ExpectIfGiven("summary", got.summary, want.summary);
        ExpectIfGiven("MOSI text", got.mosi, want.mosi);
        ExpectIfGiven("MISO text", got.miso, want.miso);
        ExpectIfGiven("hex text", got.hex, want.hex);
        if (want.length != 0) {
            EXPECT_EQ(got.transactionLength, want.length);
        }
        // Steps that consume nothing have no frame of their own, so the position checks below do
        // not apply to them.
        if (!Consumes(got.step)) continue;
        // The frame consumed lies in its transaction.
        EXPECT_GE(got.currentFrame, got.transactionFirstFrame);
        // The end is exclusive: in ContinuousRead the transaction starts at 0 with length 3, and
        // its last frame 2 still lies inside.
        EXPECT_LT(got.currentFrame, got.transactionFirstFrame + got.transactionLength);
        // These three codes open a transaction, so its first frame is the one just consumed. Data
        // steps keep the first frame of their address step.
        if (got.step == S::StepCommand || got.step == S::StepReadAddress || got.step == S::StepWriteAddress) {
            EXPECT_EQ(got.transactionFirstFrame, got.currentFrame);
        }
    }

    std::vector<U64> everyFrame;
    for (U64 f = 0; f < frames; ++f)
        everyFrame.push_back(f);
    // Comparing whole lists catches a gap, a repeat and a swap alike. TwoPackets must give 0, 1,
    // 2, 3.
    EXPECT_EQ(ConsumedFrames(steps), everyFrame) << "each frame once, in order";
    // The next frame stops at the capture's end even if the transaction claims more:
    // SingleWriteAsTheOnlyFrame has length 2, yet the walk ends with next frame 1.
    EXPECT_EQ(steps.back().nextFrame, frames);
}

// The case name becomes the last part of the test name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, DecoderExampleTest, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<ExampleCase>& item) { return item.param.name; });

} // namespace
} // namespace trftest
