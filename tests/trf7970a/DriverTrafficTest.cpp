// Readers' drivers as they really drive the chip (the Linux driver's order of
// register writes, long frames, target and card emulation, the ISO15693 and
// ISO14443A exchanges beyond the first frames), drawn as SPI captures and
// decoded through the worker, the transactions and the chip model.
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

// The UID as sent, least significant byte first; summaries show it reversed, as E0 07 02 11 58 39
// A7 6D.
const Bytes kUidWire = {0x6D, 0xA7, 0x39, 0x58, 0x11, 0x02, 0x07, 0xE0};

// The first two are register addresses; kFourBitReceive is a value written to the second.
constexpr U8 kIsoControl = 0x01;
constexpr U8 kSpecialFunction = 0x10;
constexpr U8 kFourBitReceive = 0x04;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Works on a copy of the first argument, so calls can be nested and the shared constants stay as
// they are.
Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

// An answer read, then registers set for the next request before the Reset
// FIFO that closes it (the Linux driver's order), then that request.
TEST(DriverTraffic, AnAnswerReadsWithTheSettingsItCameInWith) {
    struct Case {
        const char* name;
        // The register values in force while the request goes out and its answer comes in; the
        // answer must be decoded with these.
        U8 isoControl, special;
        Bytes request;
        bool requestCrc;
        unsigned requestBits;
        Bytes answer;
        // Written after the answer was read. None of these values may show in how that answer is
        // decoded.
        std::vector<std::pair<U8, U8>> thenWritten; // register, value
        rf::Protocol protocol;
        rf::CrcStatus crc;
        unsigned bits;
        const char* summaryHas;
    };
    Bytes readAnswer(16, 0x11);
    // Adds the two CRC bytes, making 18. With RX CRC off the chip leaves them in the FIFO, so the
    // decoder can check them itself and report Ok, where an answer checked by the chip reports
    // Chip.
    rf::AppendCrc(rf::CrcKind::A, readAnswer);
    // The fifth byte is the check byte, the XOR of the other four: 04 ^ A2 ^ 3B ^ 1C = 81.
    const Bytes uid = {0x04, 0xA2, 0x3B, 0x1C, 0x81};
    // The length byte counts itself: 0x12 is 18, made of the length, the response code 0x01 and
    // the 16 bytes added below.
    Bytes felica = {0x12, 0x01};
    for (U8 i = 0; i < 16; ++i)
        felica.push_back(static_cast<U8>(0x20 + i));
    const Case cases[] = {
        {"anticollision answer, then RX CRC on for SELECT",
         kIso14443aNoRxCrc,
         0x00,
         {0x93, 0x20},
         false,
         8,
         uid,
         {{kIsoControl, kIso14443a}, {kSpecialFunction, 0x02}},
         rf::Protocol::Iso14443A,
         rf::CrcStatus::None,
         8,
         "BCC ok"},
        {"SAK, then RX CRC off for the next REQA",
         kIso14443a,
         0x02,
         {0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81},
         true,
         8,
         {0x00},
         {{kIsoControl, kIso14443aNoRxCrc}, {kSpecialFunction, 0x00}},
         rf::Protocol::Iso14443A,
         rf::CrcStatus::Chip,
         8,
         "SAK 0x00"},
        {"READ answer, then 4-bit receive for a WRITE",
         kIso14443aNoRxCrc,
         0x00,
         {0x30, 0x04},
         true,
         8,
         readAnswer,
         {{kSpecialFunction, kFourBitReceive}},
         rf::Protocol::Iso14443A,
         rf::CrcStatus::Ok,
         8,
         "READ 4 data"},
        {"ATQA, then a switch to ISO14443B",
         kIso14443aNoRxCrc,
         0x00,
         {0x26},
         false,
         7,
         {0x44, 0x00},
         {{kIsoControl, kIso14443b}},
         rf::Protocol::Iso14443A,
         rf::CrcStatus::None,
         8,
         "ATQA 0x0044"},
        {"FeliCa answer, then a switch to ISO14443A without RX CRC",
         kFelica212,
         0x00,
         {0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00},
         true,
         8,
         felica,
         {{kIsoControl, kIso14443aNoRxCrc}},
         rf::Protocol::Felica,
         rf::CrcStatus::Chip,
         8,
         "Polling response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrfTraffic t;
        t.Init(c.isoControl).Write(kSpecialFunction, {c.special});
        t.Transmit(c.request, c.requestCrc, c.requestBits).Receive(c.answer);
        // These writes fall between the answer and the next request. A decoder that looked up the
        // settings only when it closes the answer would use the new ones and get the protocol, the
        // CRC status or the bit count wrong.
        for (const auto& [reg, value] : c.thenWritten)
            t.Write(reg, {value});
        // The next request, a REQA, which is a short frame of 7 bits. It ends the answer under
        // test and is not checked itself.
        t.Transmit({0x26}, false, 7).NoAnswer();
        const Conversation conversation = RunConversation(t.Build());
        // Frame 0 is the request and frame 1 its answer; what follows them does not matter here.
        ASSERT_GE(conversation.frames.size(), 2u);
        const trf::RfFrame& answer = conversation.frames[1];
        EXPECT_EQ(answer.direction, rf::Direction::Rx);
        EXPECT_EQ(answer.protocol, c.protocol);
        // Names are compared instead of the enum values so that a failure prints readable text.
        EXPECT_STREQ(rf::CrcStatusName(answer.crc), rf::CrcStatusName(c.crc));
        EXPECT_EQ(answer.lastBits, c.bits);
        EXPECT_EQ(Errors(answer), "");
        EXPECT_TRUE(Has(answer.summary, c.summaryHas)) << answer.summary;
    }
}

// The chip puts a 4-bit ACK or NAK in the FIFO byte's upper nibble, and may
// report a CRC error beside it: the answer has no CRC to be wrong.
TEST(DriverTraffic, FourBitAnswersStandInTheUpperNibble) {
    struct Case {
        U8 fifo;
        // 0x40 reports the reception; 0x50 adds the CRC error bit 0x10.
        U8 irq;
        const char* summary;
    };
    const Case cases[] = {
        {0xA0, 0x40, "ACK"},
        {0xA0, 0x50, "ACK"},
        {0x00, 0x40, "NAK (invalid argument)"},
        {0x10, 0x50, "NAK (parity or CRC error)"},
        {0x40, 0x40, "NAK (authentication counter overflow)"},
        {0x50, 0x40, "NAK (EEPROM write error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        TrfTraffic t;
        t.Init(kIso14443aNoRxCrc).Write(kSpecialFunction, {kFourBitReceive});
        // A WRITE of four bytes to page 5, a command that is answered with four bits and no CRC.
        t.Transmit({0xA2, 0x05, 0x01, 0x02, 0x03, 0x04}, true).Answer({c.fifo}, c.irq);
        const Conversation conversation = RunConversation(t.Build());
        ASSERT_EQ(conversation.frames.size(), 2u);
        const trf::RfFrame& answer = conversation.frames[1];
        EXPECT_EQ(answer.summary, c.summary);
        EXPECT_EQ(answer.lastBits, 4u);
        // The decoded byte holds the nibble moved down: 0xA0 in the FIFO becomes 0x0A.
        EXPECT_EQ(rf::HexBytes(answer.bytes), rf::HexBytes({static_cast<U8>(c.fifo >> 4)}));
        // Must hold for the 0x50 cases as well, where the chip did raise its CRC error bit.
        EXPECT_EQ(Errors(answer), "");
    }
}

// A frame longer than the FIFO: 127 bytes, then the FIFO-level interrupt the
// chip reads as 0xA0 (End of TX set while it still sends), then the rest.
TEST(DriverTraffic, ALongTransmitIsOneFrameAcrossItsRefill) {
    // The count byte is one less than the number of blocks, so 48 means 49 blocks, numbered 0 to
    // 48.
    Bytes request = {0x02, 0x24, 0x00, 48}; // Write Multiple Blocks 0-48
    for (unsigned i = 0; i < 49 * 4; ++i)
        request.push_back(static_cast<U8>(i));
    // 4 bytes of header and 49 * 4 = 196 of data. The split at 127 below relies on this size.
    ASSERT_EQ(request.size(), 200u);
    TrfTraffic t;
    // The last argument is how many bytes go into the FIFO before the refill.
    t.Init(kIso15693High).Transmit(request, true, 8, 127);
    // The remaining 73 bytes. 0xA0 contains the End of TX bit 0x80, so a decoder that closed the
    // frame on that bit alone would cut the request at 127 bytes.
    t.Refill(Bytes(request.begin() + 127, request.end()), 0xA0).Answer({0x00});
    const Conversation c = RunConversation(t.Build());
    // One request and one answer: the refill must not add a frame of its own.
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[0].bytes.size(), 200u);
    EXPECT_EQ(rf::HexBytes(c.frames[0].bytes), rf::HexBytes(request));
    EXPECT_EQ(Errors(c.frames[0]), "");
    EXPECT_EQ(c.frames[0].summary, "Write Multiple Blocks 0-48");
    EXPECT_EQ(c.frames[1].summary, "Write Multiple Blocks ok");
}

// 0x41: the reception has begun; the answer follows with the next interrupt.
TEST(DriverTraffic, AReceptionBegunIsWaitedFor) {
    const Bytes answer = Join({0x00, 0x00}, kUidWire);
    TrfTraffic t;
    t.Init(kIso15693High).Transmit({0x26, 0x01, 0x00}, true);
    // Drawn step by step to place the extra interrupt: 0x80 ends the transmission, command 0x0F
    // resets the FIFO, 0x41 announces the reception and 0x40 completes it.
    t.Irq(0x80).Command(0x0F).Irq(0x41).Irq(0x40);
    // Register 0x1C gives the number of bytes waiting, here 10 (flags, DSFID and eight UID bytes),
    // and 0x1F is the FIFO they are read from.
    t.Read(0x1C, {static_cast<U8>(answer.size())}).Read(0x1F, answer).Command(0x0F);
    const Conversation c = RunConversation(t.Build());
    // The 0x41 interrupt must neither count as an answer nor end the wait for one.
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(rf::HexBytes(c.frames[1].bytes), rf::HexBytes(answer));
    EXPECT_EQ(Errors(c.frames[1]), "");
    EXPECT_TRUE(Has(c.frames[1].summary, "Inventory response")) << c.frames[1].summary;
}

// Card emulation (ISO Control 0xA4): the chip receives the reader's requests
// and sends the answers, each decoded as what it is.
TEST(DriverTraffic, CardEmulationDecodesTheReaderAndTheChipsAnswers) {
    TrfTraffic t;
    t.Init(0xA4);
    // The reader's request appears only as a reception: an interrupt, the byte count from 0x1C,
    // then the FIFO contents.
    t.Irq(0x40).Read(0x1C, {0x01}).Read(0x1F, {0x26}).Command(0x0F);
    t.Transmit({0x44, 0x00}, false).Irq(0x80).Command(0x0F);
    t.Irq(0x40).Read(0x1C, {0x02}).Read(0x1F, {0x93, 0x20}).Command(0x0F);
    t.Transmit({0x04, 0xA2, 0x3B, 0x1C, 0x81}, false).Irq(0x80).Command(0x0F);
    const Conversation c = RunConversation(t.Build());
    struct Expected {
        rf::Direction direction;
        const char* summary;
    };
    // Directions are seen from the chip. As it plays the card, requests are received and answers
    // are sent, the reverse of the other tests here.
    const Expected expected[] = {{rf::Direction::Rx, "REQA"},
                                 {rf::Direction::Tx, "ATQA 0x0044"},
                                 {rf::Direction::Rx, "Anticollision CL1"},
                                 {rf::Direction::Tx, "CL1 UID 04 A2 3B 1C, BCC ok"}};
    ASSERT_EQ(c.frames.size(), std::size(expected));
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.frames[i].protocol, rf::Protocol::Iso14443A);
        // The role is that of the chip, so it is Tag for the received requests too.
        EXPECT_EQ(c.frames[i].role, rf::Role::Tag);
        EXPECT_EQ(c.frames[i].direction, expected[i].direction);
        EXPECT_EQ(c.frames[i].summary, expected[i].summary);
    }
    // Each answer belongs to the request the chip received before it.
    EXPECT_EQ(c.frames[1].responseTo, std::optional<U64>(0));
    // responseTo is the index of the request among the frames: frame 3 answers frame 2, as frame 1
    // answers frame 0.
    EXPECT_EQ(c.frames[3].responseTo, std::optional<U64>(2));
}

TEST(DriverTraffic, Iso15693ExchangesBeyondTheInventory) {
    // Info flags 0x0F announce all four fields: DSFID 0x00, AFI 0x3E, memory size and IC reference
    // 0x2C. The size is a two-byte block number, low byte first, then the block length, each one
    // less than the real value: 0x07FF + 1 = 2048 blocks of 0x03 + 1 = 4 bytes.
    const Bytes info = Join(Join({0x00, 0x0F}, kUidWire), {0x00, 0x3E, 0xFF, 0x07, 0x03, 0x2C});
    {
        SCOPED_TRACE("Get System Information with the protocol extension flag");
        TrfTraffic t;
        // Flags 0x0A contain the protocol extension bit 0x08, which is what makes the block count
        // in the answer two bytes wide.
        t.Init(kIso15693High).Transmit({0x0A, 0x2B}, true).Answer(info);
        const Conversation c = RunConversation(t.Build());
        ASSERT_EQ(c.frames.size(), 2u);
        EXPECT_TRUE(Has(c.frames[1].summary, "2048 blocks of 4 bytes")) << c.frames[1].summary;
        EXPECT_EQ(FieldValue(c.frames[1], "ic reference"), "0x2C");
    }
    {
        SCOPED_TRACE("a write with the option flag, answered after its EOF");
        TrfTraffic t;
        // Flags 0x42 contain the option bit 0x40. The tag then holds its answer back until the
        // reader sends a separate end of frame, so silence at this point is expected.
        t.Init(kIso15693High).Transmit({0x42, 0x21, 0x03, 0xDE, 0xAD, 0xBE, 0xEF}, true).NoAnswer();
        // Command 0x14 sends that end of frame. It becomes frame 2, after the request and the
        // silence, and the answer becomes frame 3.
        t.Command(0x0F).Command(0x14).Answer({0x00});
        const Conversation c = RunConversation(t.Build());
        ASSERT_EQ(c.frames.size(), 4u);
        // The silence has a frame of its own, which must not be marked as an error.
        EXPECT_EQ(Errors(c.frames[1]), "");
        EXPECT_EQ(c.frames[2].summary, "End of frame: the answer to Write Single Block asked for");
        EXPECT_EQ(c.frames[3].summary, "Write Single Block ok");
    }
    {
        SCOPED_TRACE("an extended command");
        TrfTraffic t;
        // Extended commands carry a two-byte block number, low byte first: 0x00, 0x01 is block
        // 256.
        t.Init(kIso15693High).Transmit({0x02, 0x30, 0x00, 0x01}, true).Answer({0x00, 0x11, 0x22, 0x33, 0x44});
        const Conversation c = RunConversation(t.Build());
        ASSERT_EQ(c.frames.size(), 2u);
        EXPECT_EQ(c.frames[0].summary, "Extended Read Single Block 256");
        EXPECT_EQ(c.frames[1].summary, "Block 256: 11 22 33 44");
    }
    {
        SCOPED_TRACE("the slots of a 16-slot inventory");
        const Bytes answer = Join({0x00, 0x00}, kUidWire);
        TrfTraffic t;
        // Flags 0x06 leave the one-slot bit 0x20 clear, which asks for 16 slots; the single-slot
        // inventory further up sends 0x26.
        t.Init(kIso15693High).Transmit({0x06, 0x01, 0x00}, true).Answer(answer);
        // Each end of frame moves the tags on to the next slot. Interrupt 0x01 reports that nobody
        // answered in slot 1.
        t.Command(0x14).Irq(0x01);
        t.Command(0x0F).Command(0x14).Irq(0x40).Read(0x1C, {10}).Read(0x1F, answer).Command(0x0F);
        const Conversation c = RunConversation(t.Build());
        // The request, the answer in slot 0, an end of frame, the empty slot 1, another end of
        // frame and the answer in slot 2.
        ASSERT_EQ(c.frames.size(), 6u);
        EXPECT_EQ(c.frames[1].summary,
                  "Inventory response (slot 0): UID E0 07 02 11 58 39 A7 6D (Texas Instruments)");
        EXPECT_EQ(c.frames[2].summary, "End of frame: slot 1 of 16");
        EXPECT_EQ(c.frames[3].summary, "no response in slot 1");
        // An empty slot is normal in an inventory and must not be marked as an error.
        EXPECT_EQ(Errors(c.frames[3]), "");
        EXPECT_EQ(c.frames[4].summary, "End of frame: slot 2 of 16");
        EXPECT_TRUE(Has(c.frames[5].summary, "(slot 2)")) << c.frames[5].summary;
    }
}

TEST(DriverTraffic, Iso14443aExchangesBeyondTheFirstLevel) {
    {
        SCOPED_TRACE("GET_VERSION and AUTH key A share their code");
        TrfTraffic t;
        t.Init(kIso14443a).Transmit({0x60}, true).Answer({0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x11, 0x03});
        // The same code 0x60 followed by a block number. Only the length tells the two commands
        // apart: one byte is GET_VERSION, more is an authentication.
        t.Transmit({0x60, 0x04}, true).NoAnswer();
        const Conversation c = RunConversation(t.Build());
        ASSERT_EQ(c.frames.size(), 4u);
        EXPECT_EQ(c.frames[0].summary, "GET_VERSION");
        EXPECT_EQ(c.frames[1].summary, "GET_VERSION response: NXP NTAG215");
        EXPECT_EQ(c.frames[2].summary, "AUTH key A");
    }
    {
        SCOPED_TRACE("a 7-byte UID over two cascade levels");
        TrfTraffic t;
        t.Init(kIso14443aNoRxCrc).Transmit({0x26}, false, 7).Answer({0x44, 0x00});
        // 0x88 is the cascade tag: it says that the UID goes on at the next level, and it counts
        // in the check byte, 88 ^ 04 ^ A2 ^ 3B = 15.
        t.Transmit({0x93, 0x20}, false).Answer({0x88, 0x04, 0xA2, 0x3B, 0x15});
        // A SAK comes with a CRC and an anticollision answer does not, so RX CRC is turned on
        // before each SELECT and off again after the first.
        t.Write(kIsoControl, {kIso14443a});
        // SAK 0x04 says that the UID is not complete yet, which is why a second level with 0x95
        // follows.
        t.Transmit({0x93, 0x70, 0x88, 0x04, 0xA2, 0x3B, 0x15}, true).Answer({0x04});
        t.Write(kIsoControl, {kIso14443aNoRxCrc});
        t.Transmit({0x95, 0x20}, false).Answer({0x1C, 0x5D, 0x6E, 0x7F, 0x1C ^ 0x5D ^ 0x6E ^ 0x7F});
        t.Write(kIsoControl, {kIso14443a});
        t.Transmit({0x95, 0x70, 0x1C, 0x5D, 0x6E, 0x7F, 0x1C ^ 0x5D ^ 0x6E ^ 0x7F}, true).Answer({0x00});
        const Conversation c = RunConversation(t.Build());
        // Five requests, each with its answer; the SAK of the second level comes last.
        ASSERT_EQ(c.frames.size(), 10u);
        const trf::RfFrame& sak = c.frames[9];
        // Three bytes from the first level and four from the second. The cascade tag and both
        // check bytes are left out.
        EXPECT_EQ(FieldValue(sak, "complete uid"), "04 A2 3B 1C 5D 6E 7F");
        EXPECT_TRUE(Has(sak.summary, "UID 04 A2 3B 1C 5D 6E 7F")) << sak.summary;
        ASSERT_TRUE(sak.tag);
        EXPECT_EQ(sak.tag->uid, "04 A2 3B 1C 5D 6E 7F");
        EXPECT_EQ(sak.tag->type, "NXP MIFARE Ultralight or NTAG (Type 2)");
    }
}

// NFC-DEP at 106 kbps: the start byte 0xF0 and a length before each PDU.
TEST(DriverTraffic, NfcDepBetweenInitiatorAndTarget) {
    const Bytes nfcid3 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    // After the NFCID3 come three zero bytes and the parameter byte 0x32; 46 66 6D is the LLCP
    // magic number "Ffm", which the summary reports as LLCP.
    Bytes atrReq = Join(Join({0xD4, 0x00}, nfcid3), {0x00, 0x00, 0x00, 0x32, 0x46, 0x66, 0x6D});
    // The response has one field more than the request, the timeout byte 0x0E before 0x32. Reading
    // it with the layout of the request would shift the LLCP bytes by one.
    Bytes atrRes = Join(Join({0xD5, 0x01}, nfcid3), {0x00, 0x00, 0x00, 0x0E, 0x32, 0x46, 0x66, 0x6D});
    // The length byte counts itself, hence the + 1: the 19 bytes of ATR_REQ go out as F0 14 and
    // then the PDU. The cast limits a PDU to 254 bytes.
    const auto framed = [](const Bytes& pdu) { return Join({0xF0, static_cast<U8>(pdu.size() + 1)}, pdu); };
    TrfTraffic t;
    t.Init(kIso14443a).Transmit(framed(atrReq), true).Answer(framed(atrRes));
    // The byte after the command code is 0x00 in both, an information PDU with number 0. The rest
    // is payload, two bytes out and one back, as the summaries count it.
    t.Transmit(framed({0xD4, 0x06, 0x00, 0x11, 0x22}), true).Answer(framed({0xD5, 0x07, 0x00, 0x33}));
    t.Transmit(framed({0xD4, 0x0A}), true).Answer(framed({0xD5, 0x0B}));
    const Conversation c = RunConversation(t.Build());
    const char* const expected[] = {"ATR_REQ (NFCID3 01 02 03 04 05 06 07 08 09 0A, LLCP)",
                                    "ATR_RES (NFCID3 01 02 03 04 05 06 07 08 09 0A, LLCP)",
                                    "DEP_REQ I-PDU 0 (2 bytes)",
                                    "DEP_RES I-PDU 0 (1 byte)",
                                    "RLS_REQ",
                                    "RLS_RES"};
    ASSERT_EQ(c.frames.size(), std::size(expected));
    for (std::size_t i = 0; i < c.frames.size(); ++i)
        EXPECT_EQ(c.frames[i].summary, expected[i]) << i;
}

} // namespace
