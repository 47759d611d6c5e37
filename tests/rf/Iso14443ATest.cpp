// ISO14443A frames: the activation, Type 2 commands and ISO-DEP blocks, each
// answer read in the light of the request before it.
#include <gtest/gtest.h>

#include "RfCases.h"

namespace rftest {
namespace {

using rf::CrcStatus;
// Three ways to build a frame set the CRC status expected below. A plain frame leaves the CRC to
// the chip and gives Chip. A Raw one gives None, unless its bytes end in a CRC that fits, as in
// the Hlta row. WithCrc and WithBadCrc append one and give Ok or Bad.
constexpr rf::CrcKind kCrc = rf::CrcKind::A;

// The 7 is the number of bits in the last byte, which makes this a short frame. These frames are
// used by the tables below and must stay above them to be initialised first.
const Frame kReqa = Tx({0x26}, 7);
// The 0x20 says that two whole bytes are sent and no UID bits, so the answer brings all four UID
// bytes and the BCC.
const Frame kAnticollision = Tx({0x93, 0x20});
// 04 A2 3B 1C has the BCC 0x81; 88 04 A2 3B (a cascade tag first) has 0x15.
const Frame kSelect = Tx({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81});
// The high nibble 8 stands for a frame size of 256 bytes, and the low nibble is the CID, 0.
const Frame kRats = Tx({0xE0, 0x80});
// The first byte, 6, counts itself. 0x75 announces TA, TB and TC and gives size code 5, 64 bytes.
// Then come TA 0x77, TB 0x81 (FWI 8, SFGI 1) and TC 0x02, and the 0x80 left over is the one
// historical byte.
const Frame kAts = Rx({0x06, 0x75, 0x77, 0x81, 0x02, 0x80});

// An answer is read by the frame listed before it, so the same kind of bytes can be an ATQA, a UID
// or a SAK. In the split byte case 0x43 means four bytes and three bits, so the reader has sent
// 04, A2 and the low bits 011 of the third UID byte. The tag returns 0x38, and 0x38 with 0x03
// gives 0x3B, after which the BCC 0x81 fits. For an ATS the length byte is held against the real
// size: 5 with three bytes is truncated, while 2 with three bytes is still decoded, without the
// extra byte.
const Case kActivation[] = {
    {"Reqa", {}, Raw(kReqa), "REQA", CrcStatus::None, {{"command", "0x26 (REQA)"}}},
    {"WupaChip", {}, Tx({0x52}, 7), "WUPA", CrcStatus::Chip, {}},
    {"UnknownShortFrame",
     {},
     Raw(Tx({0x35}, 7)),
     "unknown short frame 0x35",
     CrcStatus::None,
     {{"bytes", "35"}}},
    {"Atqa",
     {kReqa},
     Raw(Rx({0x44, 0x00})),
     "ATQA 0x0044",
     CrcStatus::None,
     {{"atqa", "0x0044"}, {"uid size", "double (7 bytes)"}, {"bit frame anticollision", "bit 2"}}},
    {"AtqaWithoutBitFrame",
     {kReqa},
     Rx({0x00, 0x0C}),
     "ATQA 0x0C00",
     CrcStatus::Chip,
     {{"uid size", "single (4 bytes)"}, {"bit frame anticollision", "none (proprietary anticollision)"}}},
    {"AnticollisionStart",
     {},
     Raw(kAnticollision),
     "Anticollision CL1",
     CrcStatus::None,
     {{"nvb", "0x20 (2 bytes)"}, {"level", "CL1"}}},
    {"AnticollisionPartial",
     {},
     Raw(Tx({0x95, 0x43, 0x04, 0xA2, 0x03}, 3)),
     "Anticollision CL2 (19 UID bits known)",
     CrcStatus::None,
     {{"nvb", "0x43 (4 bytes, 3 bits)"}, {"known", "04 A2 03"}}},
    {"AnticollisionInvalidNvb",
     {},
     Tx({0x97, 0x80}),
     "Anticollision CL3 (invalid NVB 0x80)",
     CrcStatus::Chip,
     {}},
    {"AnticollisionKnownBytesMissing",
     {},
     Tx({0x93, 0x40, 0x04}),
     "Anticollision CL1 (truncated)",
     CrcStatus::Chip,
     {}},
    {"UidAnswer",
     {kAnticollision},
     Raw(Rx({0x04, 0xA2, 0x3B, 0x1C, 0x81})),
     "CL1 UID 04 A2 3B 1C, BCC ok",
     CrcStatus::None,
     {{"uid", "04 A2 3B 1C"}, {"bcc", "0x81 (ok)"}}},
    {"UidAnswerWrongBcc",
     {kAnticollision},
     Rx({0x04, 0xA2, 0x3B, 0x1C, 0x80}),
     "CL1 UID 04 A2 3B 1C, BCC wrong",
     CrcStatus::Chip,
     {{"bcc", "0x80 (wrong, should be 0x81)"}}},
    // The tag's first byte holds the five UID bits the reader did not send.
    {"UidAnswerCompletesPartialByte",
     {Tx({0x93, 0x43, 0x04, 0xA2, 0x03}, 3)},
     Rx({0x38, 0x1C, 0x81}),
     "CL1 UID 04 A2 3B 1C, BCC ok",
     CrcStatus::Chip,
     {{"uid", "04 A2 3B 1C"}}},
    {"UidAnswerWithCascadeTag",
     {kAnticollision},
     Rx({0x88, 0x04, 0xA2, 0x3B, 0x15}),
     "CL1 CT UID 04 A2 3B, BCC ok",
     CrcStatus::Chip,
     {{"cascade tag", "0x88"}, {"manufacturer", "0x04 (NXP)"}}},
    {"UidAnswerCutShort",
     {kAnticollision},
     Rx({0x04, 0xA2}),
     "CL1 UID fragment (2 bytes)",
     CrcStatus::Chip,
     {{"bytes", "04 A2"}}},
    {"Select",
     {},
     WithCrc(kCrc, kSelect),
     "SELECT CL1 UID 04 A2 3B 1C",
     CrcStatus::Ok,
     {{"nvb", "0x70 (SELECT)"}, {"uid", "04 A2 3B 1C"}, {"bcc", "0x81 (ok)"}}},
    {"SelectBadCrc", {}, WithBadCrc(kCrc, kSelect), "SELECT CL1 UID 04 A2 3B 1C", CrcStatus::Bad, {}},
    {"SelectWrongBcc",
     {},
     Tx({0x95, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x00}),
     "SELECT CL2 UID 04 A2 3B 1C (BCC wrong)",
     CrcStatus::Chip,
     {}},
    {"SelectCascadeTag",
     {},
     Tx({0x93, 0x70, 0x88, 0x04, 0xA2, 0x3B, 0x15}),
     "SELECT CL1 CT UID 04 A2 3B",
     CrcStatus::Chip,
     {{"uid", "04 A2 3B"}, {"cascade tag", "0x88"}}},
    {"SelectTruncated", {}, Tx({0x93, 0x70, 0x04, 0xA2}), "SELECT CL1 (truncated)", CrcStatus::Chip, {}},
    {"SakUidIncomplete",
     {kSelect},
     WithCrc(kCrc, Rx({0x04})),
     "SAK 0x04 (UID not complete)",
     CrcStatus::Ok,
     {}},
    {"SakIso14443_4",
     {kSelect},
     Rx({0x20}),
     "SAK 0x20 (ISO14443-4 compliant)",
     CrcStatus::Chip,
     {{"sak", "0x20 (ISO14443-4 compliant)"}}},
    {"SakMifareClassic", {kSelect}, Rx({0x18}), "SAK 0x18 (MIFARE Classic 4K)", CrcStatus::Chip, {}},
    {"SakType2",
     {kSelect},
     Rx({0x00}),
     "SAK 0x00 (Type 2 tag, MIFARE Ultralight or NTAG)",
     CrcStatus::Chip,
     {}},
    {"SakFromBits", {kSelect}, Rx({0x62}), "SAK 0x62 (ISO14443-4 compliant, NFC-DEP)", CrcStatus::Chip, {}},
    {"Hlta", {}, Raw(Tx({0x50, 0x00, 0x57, 0xCD})), "HLTA", CrcStatus::Ok, {}},
    {"AnswerToHlta", {Tx({0x50, 0x00})}, Rx({0x12}), "unexpected response to HLTA", CrcStatus::Chip, {}},
    {"Rats",
     {},
     WithCrc(kCrc, kRats),
     "RATS (FSD 256 bytes, CID 0)",
     CrcStatus::Ok,
     {{"fsd", "8 (256 bytes)"}, {"cid", "0"}}},
    {"Ats",
     {kRats},
     WithCrc(kCrc, kAts),
     "ATS (FSC 64 bytes, 1 historical byte)",
     CrcStatus::Ok,
     {{"t0", "0x75 (TA, TB, TC)"},
      {"ta", "0x77 (to reader 212/424/848, to tag 212/424/848 kbit/s)"},
      {"fwi", "8 (77.3 ms)"},
      {"sfgi", "1"},
      {"tc", "0x02 (CID supported)"},
      {"historical", "80"}}},
    {"AtsShorterThanItsTl", {kRats}, Rx({0x05, 0x78, 0x80}), "ATS (truncated)", CrcStatus::Chip, {}},
    {"AtsLongerThanItsTl",
     {kRats},
     Rx({0x02, 0x00, 0x44}),
     "ATS (TL 2 but 3 bytes, FSC 16 bytes, 0 historical bytes)",
     CrcStatus::Chip,
     {}},
    {"Pps",
     {kRats, kAts},
     WithCrc(kCrc, Tx({0xD1, 0x11, 0x0A})),
     "PPS (CID 1, DSI 424 kbit/s, DRI 424 kbit/s)",
     CrcStatus::Ok,
     {}},
    {"PpsAnswer", {Tx({0xD1, 0x11, 0x0A})}, Rx({0xD1}), "PPS response (CID 1)", CrcStatus::Chip, {}},
};

// The answer to a read has 16 bytes and is shown as four blocks of four, so reading block 4 gives
// the fields for blocks 4 to 7.
const Frame kRead = Tx({0x30, 0x04});
// Block 5 and its four data bytes. The first byte, 0xA2, is also that of an R(ACK) block.
const Frame kWrite = Tx({0xA2, 0x05, 0x01, 0x02, 0x03, 0x04});

const Case kType2[] = {
    {"Read", {}, WithCrc(kCrc, kRead), "READ 4", CrcStatus::Ok, {{"block", "4"}}},
    {"ReadData",
     {kRead},
     WithCrc(kCrc, Rx({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                       0x0F, 0x10})),
     "READ 4 data: 01 02 03 04 ...",
     CrcStatus::Ok,
     {{"block 4", "01 02 03 04"}, {"block 7", "0D 0E 0F 10"}}},
    {"ReadNak",
     {kRead},
     Raw(Rx({0x00}, 4)),
     "NAK (invalid argument)",
     CrcStatus::None,
     {{"ack", "0x0 (NAK, invalid argument)"}}},
    {"Write", {}, kWrite, "WRITE 5: 01 02 03 04", CrcStatus::Chip, {{"data", "01 02 03 04"}}},
    {"WriteAck", {kWrite}, Raw(Rx({0x0A}, 4)), "ACK", CrcStatus::None, {{"ack", "0xA (ACK)"}}},
    {"WriteNakUnlisted", {kWrite}, Rx({0x03}, 4), "NAK", CrcStatus::Chip, {{"ack", "0x3 (NAK)"}}},
    {"OtherCommandByName", {}, Tx({0x39, 0x02}), "READ_CNT", CrcStatus::Chip, {{"parameters", "02"}}},
    {"OtherCommandAnswer",
     {Tx({0x39, 0x02})},
     Rx({0x11, 0x22, 0x33}),
     "READ_CNT response",
     CrcStatus::Chip,
     {{"data", "11 22 33"}}},
    {"FastReadPages",
     {Tx({0x3A, 0x04, 0x05})},
     Rx({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}),
     "FAST_READ 4 data: 01 02 03 04 ...",
     CrcStatus::Chip,
     {{"block 4", "01 02 03 04"}, {"block 5", "05 06 07 08"}}},
    {"UnknownCommand",
     {},
     WithCrc(kCrc, Tx({0x77, 0x01})),
     "unknown command 0x77",
     CrcStatus::Ok,
     {{"bytes", "77 01"}}},
    {"UnknownCommandBadCrc",
     {},
     WithBadCrc(kCrc, Tx({0x77, 0x01})),
     "unknown command 0x77",
     CrcStatus::Bad,
     {}},
    {"Empty", {}, Raw(Tx({})), "empty frame", CrcStatus::None, {}},
    // Where no request tells what an answer is, a CRC counts only if it fits.
    {"UnknownResponseWithCrc",
     {},
     WithCrc(kCrc, Rx({0x11, 0x22})),
     "unknown response",
     CrcStatus::Ok,
     {{"bytes", "11 22"}}},
    {"UnknownResponseWithoutCrc",
     {},
     Raw(Rx({0x11, 0x22, 0x33})),
     "unknown response",
     CrcStatus::None,
     {{"bytes", "11 22 33"}}},
};

const Case kIsoDep[] = {
    {"IBlock",
     {kRats, kAts},
     WithCrc(kCrc, Tx({0x02, 0x00, 0xA4, 0x04, 0x00})),
     "I-block 0 (4 bytes): SELECT",
     CrcStatus::Ok,
     {{"pcb", "0x02 (I-block)"}, {"inf", "00 A4 04 00"}}},
    {"IBlockAnswer",
     {kRats, kAts, Tx({0x02, 0x00, 0xA4, 0x04, 0x00})},
     WithCrc(kCrc, Rx({0x02, 0x90, 0x00})),
     "I-block 0 (2 bytes): 9000 success",
     CrcStatus::Ok,
     {{"inf", "90 00"}}},
    {"IBlockChainingWithCid",
     {kRats, kAts},
     Tx({0x1B, 0x01, 0xAA}),
     "I-block 1 (CID 1, chaining, 1 byte)",
     CrcStatus::Chip,
     {{"cid", "1"}}},
    {"IBlockWithNad",
     {kRats, kAts},
     Tx({0x06, 0x12, 0xAA, 0xBB}),
     "I-block 0 (2 bytes): APDU (2 bytes, too short)",
     CrcStatus::Chip,
     {{"nad", "0x12"}, {"inf", "AA BB"}}},
    {"RAck", {kRats, kAts}, Tx({0xA2}), "R(ACK) 0", CrcStatus::Chip, {}},
    {"RNak", {kRats, kAts}, Tx({0xB3}), "R(NAK) 1", CrcStatus::Chip, {}},
    {"Deselect", {kRats, kAts}, WithCrc(kCrc, Tx({0xC2})), "S(DESELECT)", CrcStatus::Ok, {}},
    {"Wtx",
     {kRats, kAts, Tx({0x02, 0x00})},
     Rx({0xF2, 0x0A}),
     "S(WTX) WTXM 10",
     CrcStatus::Chip,
     {{"wtxm", "10"}}},
    {"WtxWithoutInf", {kRats, kAts}, Rx({0xF2}), "S(WTX) (truncated)", CrcStatus::Chip, {}},
    // An R(ACK) and a Type 2 WRITE share their first byte.
    {"WriteAfterAts", {kRats, kAts}, kWrite, "WRITE 5: 01 02 03 04", CrcStatus::Chip, {}},
    {"RAckWithoutAts", {}, Tx({0xA2}), "R(ACK) 0", CrcStatus::Chip, {}},
    {"HltaEndsIsoDep",
     {kRats, kAts, Tx({0x50, 0x00})},
     Rx({0x02, 0x90, 0x00}),
     "unexpected response to HLTA",
     CrcStatus::Chip,
     {}},
};

// GoogleTest ties a table to a fixture class, so each of the three tables needs a class of its
// own, though none adds any members.
class Iso14443AActivation : public ::testing::TestWithParam<Case> {};
class Iso14443AType2 : public ::testing::TestWithParam<Case> {};
class Iso14443AIsoDep : public ::testing::TestWithParam<Case> {};

TEST_P(Iso14443AActivation, Decode) { CheckCase(rf::Protocol::Iso14443A, GetParam()); }
TEST_P(Iso14443AType2, Decode) { CheckCase(rf::Protocol::Iso14443A, GetParam()); }
// The state a block depends on comes from the earlier frames in its own row, so the rows do not
// rely on each other or on their order.
TEST_P(Iso14443AIsoDep, Decode) { CheckCase(rf::Protocol::Iso14443A, GetParam()); }

// The last argument makes the test names from the rows, so a failure points to its case and not
// just to an index.
INSTANTIATE_TEST_SUITE_P(Table, Iso14443AActivation, ::testing::ValuesIn(kActivation), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, Iso14443AType2, ::testing::ValuesIn(kType2), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, Iso14443AIsoDep, ::testing::ValuesIn(kIsoDep), CaseName);

TEST(Iso14443A, DeselectAnsweredEndsIsoDepAndForgetDoesToo) {
    auto dialogue = rf::MakeDialogue(rf::Protocol::Iso14443A);
    for (const Frame& frame : {kRats, kAts, Tx({0xC2}), Rx({0xC2})})
        DecodeFrame(*dialogue, frame);
    EXPECT_EQ(DecodeFrame(*dialogue, Rx({0x02, 0x90, 0x00})).summary, "unknown response");
    for (const Frame& frame : {kRats, kAts})
        DecodeFrame(*dialogue, frame);
    EXPECT_EQ(DecodeFrame(*dialogue, Rx({0x02, 0x90, 0x00})).summary, "I-block 0 (2 bytes): 9000 success");
    dialogue->Forget();
    EXPECT_EQ(DecodeFrame(*dialogue, Rx({0x02, 0x90, 0x00})).summary, "unknown response");
}

} // namespace
} // namespace rftest
