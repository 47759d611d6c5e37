// A reader driver's exchanges, drawn as SPI captures and decoded through the
// worker, the transactions and the chip model: the RF frames that come out.
#include <gtest/gtest.h>

#include <string>

#include "rf/Crc.h"
#include "support/TrfTraffic.h"

namespace {

using testsupport::Conversation;
using testsupport::RunConversation;
using testsupport::TrfTraffic;
using Bytes = std::vector<U8>;

using namespace testsupport::modes;
using testsupport::Errors;
using testsupport::FieldValue;

// ISO15693 sends the UID lowest byte first, so the E0 that starts a printed UID comes last here.
// Summaries show it turned round, as E0 07 02 11 58 39 A7 6D.
const Bytes kUidWire = {0x6D, 0xA7, 0x39, 0x58, 0x11, 0x02, 0x07, 0xE0};

// What a test expects of one frame; empty texts are not checked.
struct Expected {
    // Bytes and errors are compared exactly, so an empty text there means that the frame has none.
    // Only an empty summaryHas matches whatever the summary says. The bits are those of the last
    // byte: 8 for a whole byte, 7 for REQA, 0 for a frame without bytes.
    rf::Direction direction;
    rf::Protocol protocol;
    std::string bytes;
    unsigned bits;
    rf::CrcStatus crc;
    std::string errors;
    std::string summaryHas;
};

void ExpectFrames(const Conversation& c, const std::vector<Expected>& expected) {
    // The loop indexes both lists together, so their sizes must agree first. A mismatch leaves
    // this helper but not the test that called it.
    ASSERT_EQ(c.frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + ": " + c.frames[i].summary);
        const trf::RfFrame& frame = c.frames[i];
        const Expected& e = expected[i];
        EXPECT_EQ(frame.direction, e.direction);
        EXPECT_EQ(frame.protocol, e.protocol);
        EXPECT_EQ(rf::HexBytes(frame.bytes), e.bytes);
        EXPECT_EQ(frame.lastBits, e.bits);
        // Compares the names so that a failure prints words instead of enum numbers.
        EXPECT_STREQ(rf::CrcStatusName(frame.crc), rf::CrcStatusName(e.crc));
        EXPECT_EQ(Errors(frame), e.errors);
        EXPECT_NE(frame.summary.find(e.summaryHas), std::string::npos) << frame.summary;
        EXPECT_LE(frame.startSample, frame.endSample);
        if (i > 0) {
            // Equal starts are allowed; a frame must only not begin before the one ahead of it.
            EXPECT_GE(frame.startSample, c.frames[i - 1].startSample);
        }
        // A frame must name the transactions it was made from, and that includes one that only
        // reports a missing response.
        EXPECT_FALSE(frame.transactions.empty());
    }
}

constexpr auto Tx = rf::Direction::Tx;
constexpr auto Rx = rf::Direction::Rx;
constexpr auto V = rf::Protocol::Iso15693;
constexpr auto A = rf::Protocol::Iso14443A;
constexpr auto B = rf::Protocol::Iso14443B;
constexpr auto F = rf::Protocol::Felica;
// Chip means that the chip adds or checks the CRC, so its two bytes do not appear among the
// frame's bytes. None means that the exchange has no CRC.
constexpr auto Chip = rf::CrcStatus::Chip;
constexpr auto None = rf::CrcStatus::None;

TEST(Conversation, Iso15693InventoryAndItsAnswer) {
    Bytes answer = {0x00, 0x00};
    answer.insert(answer.end(), kUidWire.begin(), kUidWire.end());
    TrfTraffic t;
    t.Init(kIso15693High).Transmit({0x26, 0x01, 0x00}, true).Answer(answer);
    const Conversation c = RunConversation(t.Build());
    ExpectFrames(c, {{Tx, V, "26 01 00", 8, Chip, "", "Inventory"},
                     {Rx, V, "00 00 6D A7 39 58 11 02 07 E0", 8, Chip, "", "E0 07 02 11 58 39 A7 6D"}});
    // The TX came in one window: the command and the burst that loaded it.
    EXPECT_EQ(c.frames[0].transactions.size(), 2u);
}

TEST(Conversation, Iso15693AddressedReadWithDataAndWithAnError) {
    // Flags 0x22 are the high data rate (0x02) and the addressed form (0x20), so the UID has to
    // follow the command 0x20. The block number 3 closes the request.
    Bytes request = {0x22, 0x20};
    request.insert(request.end(), kUidWire.begin(), kUidWire.end());
    request.push_back(0x03);
    TrfTraffic t;
    t.Init(kIso15693High);
    t.Transmit(request, true).Answer({0x00, 0x11, 0x22, 0x33, 0x44});
    // Bit 0 of the answer's flags marks an error, and the next byte is its code: 0x10 is a block
    // that is not available. The answer is well received, so the frame itself carries no error.
    t.Transmit(request, true).Answer({0x01, 0x10});
    const Conversation c = RunConversation(t.Build());
    ExpectFrames(c, {{Tx, V, rf::HexBytes(request), 8, Chip, "", "Read Single Block"},
                     {Rx, V, "00 11 22 33 44", 8, Chip, "", ""},
                     {Tx, V, rf::HexBytes(request), 8, Chip, "", "Read Single Block"},
                     {Rx, V, "01 10", 8, Chip, "", "block not available"}});
    EXPECT_NE(c.frames[1].summary.find("11 22 33 44"), std::string::npos) << c.frames[1].summary;
}

TEST(Conversation, Iso14443aFromReqaToSelectAndAnUnansweredHalt) {
    const Bytes uid = {0x04, 0xA2, 0x3B, 0x1C};
    // The check byte is the XOR of the four UID bytes: 04 ^ A2 = A6, ^ 3B = 9D, ^ 1C = 81.
    const U8 bcc = 0x04 ^ 0xA2 ^ 0x3B ^ 0x1C;
    Bytes select = {0x93, 0x70};
    select.insert(select.end(), uid.begin(), uid.end());
    select.push_back(bcc);
    TrfTraffic t;
    // ATQA and the anticollision answer carry no CRC, so the chip must not check for one until the
    // SELECT.
    t.Init(kIso14443aNoRxCrc);
    // REQA is a short frame of 7 bits, so the length registers hold 0 complete bytes and 7 broken
    // bits. ATQA comes back as two whole bytes.
    t.Transmit({0x26}, false, 7).Answer({0x44, 0x00});
    t.Transmit({0x93, 0x20}, false).Answer({0x04, 0xA2, 0x3B, 0x1C, bcc});
    t.Write(0x01, {kIso14443a}); // the driver lets the chip check the CRC from here on
    t.Transmit(select, true).Answer({0x08});
    // A card that accepts HLTA stays silent, so the missing answer is expected and gives no error,
    // unlike after an inventory.
    t.Transmit({0x50, 0x00}, true).NoAnswer();
    const Conversation c = RunConversation(t.Build());
    ExpectFrames(c, {{Tx, A, "26", 7, None, "", "REQA"},
                     {Rx, A, "44 00", 8, None, "", "ATQA"},
                     {Tx, A, "93 20", 8, None, "", ""},
                     {Rx, A, "04 A2 3B 1C 81", 8, None, "", "BCC ok"},
                     {Tx, A, rf::HexBytes(select), 8, Chip, "", "SELECT"},
                     {Rx, A, "08", 8, Chip, "", "SAK"},
                     {Tx, A, "50 00", 8, Chip, "", "HLTA"},
                     {Rx, A, "", 0, None, "", "no response (expected after HLTA)"}});
}

TEST(Conversation, Iso14443bRequestAndAnswer) {
    // Twelve bytes: the 0x50 that marks an ATQB, four of PUPI, four of application data and three
    // of protocol info.
    const Bytes atqb = {0x50, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x71, 0x71};
    TrfTraffic t;
    t.Init(kIso14443b).Transmit({0x05, 0x00, 0x00}, true).Answer(atqb);
    const Conversation c = RunConversation(t.Build());
    ExpectFrames(
        c, {{Tx, B, "05 00 00", 8, Chip, "", "REQB"}, {Rx, B, rf::HexBytes(atqb), 8, Chip, "", "ATQB"}});
}

TEST(Conversation, FelicaPolling) {
    // The first byte is the length and counts itself: 0x12 is 18, made of these two bytes and the
    // sixteen added below. 0x01 is the response code to Polling.
    Bytes response = {0x12, 0x01};
    for (U8 i = 0; i < 16; ++i)
        response.push_back(static_cast<U8>(0x10 + i));
    TrfTraffic t;
    t.Init(kFelica212).Transmit({0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00}, true).Answer(response);
    const Conversation c = RunConversation(t.Build());
    ExpectFrames(c, {{Tx, F, "06 00 FF FF 00 00", 8, Chip, "", "Polling"},
                     {Rx, F, rf::HexBytes(response), 8, Chip, "", "Polling"}});
}

TEST(Conversation, CrcErrorsFromTheChipAndFromTheBytes) {
    TrfTraffic t;
    // 0x50 is the RX interrupt 0x40 with the CRC error bit 0x10. The status stays Chip, since the
    // chip did the check, and the failure shows up among the errors.
    t.Init(kIso15693High).Transmit({0x26, 0x01, 0x00}, true).Answer({0x00, 0x00, 0x01}, 0x50);
    // Without the chip's RX check the CRC stays in the bytes and is checked here.
    Bytes sak = {0x08};
    rf::AppendCrc(rf::CrcKind::A, sak);
    Bytes badSak = sak;
    // Flipping the last byte spoils the CRC for certain and leaves the length and the SAK as they
    // were.
    badSak.back() ^= 0xFF;
    t.Write(0x01, {kIso14443aNoRxCrc});
    // The transmit command asks the chip to add a CRC, while ISO Control only turns off the check
    // on receiving, so the two can differ.
    t.Transmit({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x04 ^ 0xA2 ^ 0x3B ^ 0x1C}, true).Answer(sak);
    t.Transmit({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x04 ^ 0xA2 ^ 0x3B ^ 0x1C}, true).Answer(badSak);
    const Conversation c = RunConversation(t.Build());
    // Three exchanges give two frames each, so the answers are at 1, 3 and 5.
    ASSERT_EQ(c.frames.size(), 6u);
    EXPECT_EQ(Errors(c.frames[1]), "CRC");
    EXPECT_EQ(c.frames[1].crc, Chip);
    EXPECT_EQ(c.frames[3].crc, rf::CrcStatus::Ok);
    EXPECT_EQ(Errors(c.frames[3]), "");
    EXPECT_EQ(c.frames[5].crc, rf::CrcStatus::Bad);
    EXPECT_EQ(Errors(c.frames[5]), "CRC");
}

// Register 0x0E counts the frame's bytes and bits before the collision as
// an NVB does, SEL and NVB first: 0x35 is the UID's bit 13. Without a read
// of 0x0E (the usual IRQ read takes 0x0D only) there is no position.
TEST(Conversation, ACollisionWithItsPosition) {
    struct Case {
        std::vector<U8> irqRead; // IRQ status, then 0x0D and 0x0E as far as the read goes
        std::string position;
    };
    const Case cases[] = {
        {{0x42, 0x3E, 0x35}, "0x35 (3 bytes + 5 bits: UID bit 13 of CL1)"},
        {{0x42, 0x3E, 0x20}, "0x20 (2 bytes + 0 bits: UID bit 0 of CL1)"},
        {{0x42, 0x3E, 0x13}, "0x13 (1 byte + 3 bits, outside the UID)"},
        {{0x42, 0x3E}, "<none>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        TrfTraffic t;
        t.Init(kIso14443aNoRxCrc).Transmit({0x93, 0x20}, false);
        // The answer is spelled out because Irq reads just two registers, and the position needs a
        // third.
        t.Irq(0x80).Command(0x0F);
        // 0x42 is the RX interrupt with the collision bit 0x02. The read starts at 0x0C and runs
        // up to 0x0E when three values are given.
        t.Read(0x0C, k.irqRead);
        t.Read(0x1C, {0x05}).Read(0x1F, {0x04, 0xA2, 0x3B, 0x1C, 0x81}).Command(0x0F);
        const Conversation c = RunConversation(t.Build());
        ASSERT_EQ(c.frames.size(), 2u);
        EXPECT_EQ(Errors(c.frames[1]), "collision");
        EXPECT_EQ(FieldValue(c.frames[1], "collision position"), k.position);
        // The collision does not drop what the FIFO delivered.
        EXPECT_EQ(rf::HexBytes(c.frames[1].bytes), "04 A2 3B 1C 81");
    }
}

TEST(Conversation, AFrameRefilledAcrossTwoWindows) {
    // Write Multiple Blocks from block 0; the 3 is the number of blocks less one, so four blocks
    // of 4 bytes follow, 20 bytes in all.
    Bytes request = {0x02, 0x24, 0x00, 0x03};
    for (U8 i = 0; i < 16; ++i)
        request.push_back(i);
    TrfTraffic t;
    // Declares all 20 bytes (0x01, 0x40) but loads only 12; the refill brings the other 8.
    t.Init(kIso15693High).Transmit(request, true, 8, 12);
    t.Refill(Bytes(request.begin() + 12, request.end())).Answer({0x00});
    const Conversation c = RunConversation(t.Build());
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(rf::HexBytes(c.frames[0].bytes), rf::HexBytes(request));
    // A length error here would mean that the two bursts were not added up.
    EXPECT_EQ(Errors(c.frames[0]), "");
    EXPECT_NE(c.frames[0].summary.find("Write Multiple Blocks"), std::string::npos) << c.frames[0].summary;
    // Command, first burst, the FIFO-level interrupt and the refill.
    EXPECT_EQ(c.frames[0].transactions.size(), 4u);
}

TEST(Conversation, FifoBytesThatDisagreeWithTheTxLength) {
    TrfTraffic t;
    t.Init(kIso15693High);
    // The fourth argument loads the whole frame and the fifth declares another length, so the
    // registers say 5 while 3 bytes reach the FIFO.
    t.Transmit({0x26, 0x01, 0x00}, true, 8, ~std::size_t{0}, 5).NoAnswer();       // two bytes short
    t.Transmit({0x26, 0x01, 0x00, 0x99}, true, 8, ~std::size_t{0}, 3).NoAnswer(); // one too many
    const Conversation c = RunConversation(t.Build());
    ASSERT_EQ(c.frames.size(), 4u);
    EXPECT_EQ(Errors(c.frames[0]), "length");
    EXPECT_EQ(FieldValue(c.frames[0], "declared length"), "5 bytes");
    EXPECT_EQ(FieldValue(c.frames[0], "loaded"), "3 bytes");
    EXPECT_EQ(Errors(c.frames[2]), "length");
    // The frame is cut to the declared length, and what lies beyond it is kept in a field of its
    // own.
    EXPECT_EQ(rf::HexBytes(c.frames[2].bytes), "26 01 00");
    EXPECT_EQ(FieldValue(c.frames[2], "extra bytes"), "99");
    // An inventory should be answered, so silence counts as an error here.
    EXPECT_EQ(Errors(c.frames[1]), "no response");
}

TEST(Conversation, ACaptureThatStartsInTheMiddleOfAnExchange) {
    // No initialization and no transmit command: the answer alone, protocol unknown.
    TrfTraffic t;
    t.Irq(0x40).Read(0x1C, {0x03}).Read(0x1F, {0x00, 0x12, 0x34}).Command(0x0F);
    // Reading ISO Control is enough to learn the protocol from here on; the frame before it stays
    // unknown.
    t.Read(0x01, {kIso15693High}).Transmit({0x26, 0x01, 0x00}, true).NoAnswer();
    const Conversation c = RunConversation(t.Build());
    ExpectFrames(c, {{Rx, rf::Protocol::Unknown, "00 12 34", 8, Chip, "", ""},
                     {Tx, V, "26 01 00", 8, Chip, "", "Inventory"},
                     {Rx, V, "", 0, None, "no response", "no response"}});
}

TEST(Conversation, SoftwareInitializationForgetsTheProtocol) {
    TrfTraffic t;
    // Nothing sets ISO Control again after the second initialization, so the protocol of the first
    // must not carry over. The capture ends without an answer or an interrupt, yet the transmitted
    // frame still comes out, with its bytes intact.
    t.Init(kIso15693High).Command(0x03).Transmit({0x26, 0x01, 0x00}, true);
    const Conversation c = RunConversation(t.Build());
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0].protocol, rf::Protocol::Unknown);
    EXPECT_EQ(rf::HexBytes(c.frames[0].bytes), "26 01 00");
}

} // namespace
