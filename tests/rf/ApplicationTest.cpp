// Above the frames: ISO-DEP chains read as APDUs, NDEF messages from the
// memory of Type 2, 3, 4 and 5 tags, and the tags the frames identify.
#include <gtest/gtest.h>

#include "RfCases.h"
#include "rf/Ndef.h"

namespace rftest {
namespace {

using rf::CrcStatus;

const Frame kRats = Tx({0xE0, 0x80});
const Frame kAts = Rx({0x06, 0x75, 0x77, 0x81, 0x02, 0x80});

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

const Bytes kNdefAid = {0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x01};

const Case kApdus[] = {
    {"SelectNdefApplication",
     {kRats, kAts},
     Tx(Join({{0x02, 0x00, 0xA4, 0x04, 0x00, 0x07}, kNdefAid, {0x00}})),
     "I-block 0 (13 bytes): SELECT D2760000850101 (NDEF application)",
     CrcStatus::Chip,
     {{"ins", "0xA4 (SELECT)"},
      {"p1", "0x04"},
      {"lc", "7"},
      {"data", "D2 76 00 00 85 01 01"},
      {"le", "256"}}},
    {"FileNotFound",
     {kRats, kAts, Tx({0x02, 0x00, 0xA4, 0x00, 0x0C, 0x02, 0xE1, 0x03})},
     Rx({0x02, 0x6A, 0x82}),
     "I-block 0 (2 bytes): 6A82 file not found",
     CrcStatus::Chip,
     {{"sw", "6A82 file not found"}}},
    {"DataAndStatus",
     {kRats, kAts, Tx({0x03, 0x00, 0xB0, 0x00, 0x00, 0x03})},
     Rx({0x03, 0x01, 0x02, 0x03, 0x90, 0x00}),
     "I-block 1 (5 bytes): 3 bytes, 9000 success",
     CrcStatus::Chip,
     {{"data", "01 02 03"}, {"sw", "9000 success"}}},
    {"MoreBytesAvailable",
     {kRats, kAts},
     Rx({0x02, 0x61, 0x10}),
     "I-block 0 (2 bytes): 6110 16 more bytes available",
     CrcStatus::Chip,
     {}},
    {"ReadBinaryAtOffset",
     {kRats, kAts},
     Tx({0x03, 0x00, 0xB0, 0x00, 0x02, 0x0F}),
     "I-block 1 (5 bytes): READ BINARY offset 2, 15 bytes",
     CrcStatus::Chip,
     {{"le", "15"}}},
    {"DesfireWrapped",
     {kRats, kAts},
     Tx({0x02, 0x90, 0x60, 0x00, 0x00, 0x00}),
     "I-block 0 (5 bytes): DESFire GetVersion",
     CrcStatus::Chip,
     {{"ins", "0x60 (DESFire GetVersion)"}}},
    {"DesfireStatus",
     {kRats, kAts, Tx({0x02, 0x90, 0x60, 0x00, 0x00, 0x00})},
     Rx({0x02, 0x04, 0x01, 0x91, 0xAF}),
     "I-block 0 (4 bytes): 2 bytes, 91AF DESFire additional frame",
     CrcStatus::Chip,
     {}},
    // A command in two I-blocks: the first says it goes on, the APDU is read with the last.
    {"ChainedCommand",
     {kRats, kAts, Tx({0x12, 0x00, 0xA4, 0x04, 0x00}), Rx({0xA2})},
     Tx(Join({{0x03, 0x07}, kNdefAid, {0x00}})),
     "I-block 1 (9 bytes): SELECT D2760000850101 (NDEF application)",
     CrcStatus::Chip,
     {{"apdu", "00 A4 04 00 07 D2 76 00 00 85 01 01 00"}}},
    {"ChainStartShowsNoApdu",
     {kRats, kAts},
     Tx({0x12, 0x00, 0xA4, 0x04, 0x00}),
     "I-block 0 (chaining, 4 bytes)",
     CrcStatus::Chip,
     {{"apdu", "<no field apdu>"}}},
};

class Apdus : public ::testing::TestWithParam<Case> {};
TEST_P(Apdus, Decode) { CheckCase(rf::Protocol::Iso14443A, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, Apdus, ::testing::ValuesIn(kApdus), CaseName);

// Records of NDEF messages, one text each.
TEST(Ndef, RecordsAreDescribedByType) {
    struct NdefCase {
        const char* name;
        Bytes message;
        std::vector<std::string> records;
    };
    const NdefCase cases[] = {
        {"uri", Join({{0xD1, 0x01, 0x0C, 0x55, 0x04}, Text("example.com")}), {"URI https://example.com"}},
        {"text", Join({{0xD1, 0x01, 0x08, 0x54, 0x02}, Text("enHello")}), {"Text (en): \"Hello\""}},
        {"utf16 text",
         {0xD1, 0x01, 0x09, 0x54, 0x82, 'e', 'n', 0xFE, 0xFF, 0x00, 'H', 0x00, 'i'},
         {"Text (en): \"Hi\""}},
        {"mime", Join({{0xD2, 0x0A, 0x03}, Text("text/plainabc")}), {"MIME text/plain: \"abc\""}},
        {"binary mime", Join({{0xD2, 0x03, 0x02}, Text("a/b"), {0x00, 0x01}}), {"MIME a/b: 2 bytes: 00 01"}},
        {"empty", {0xD0, 0x00, 0x00}, {"Empty"}},
        {"external",
         Join({{0xD4, 0x0F, 0x0B}, Text("android.com:pkgcom.example")}),
         {"External android.com:pkg: \"com.example\""}},
        {"smart poster",
         Join({{0xD1, 0x02, 0x12},
               Text("Sp"),
               {0x91, 0x01, 0x05, 0x55, 0x01},
               Text("a.bc"),
               {0x51, 0x01, 0x05, 0x54, 0x02},
               Text("enHi")}),
         {"Smart Poster (URI http://www.a.bc, Text (en): \"Hi\")"}},
        {"two records",
         Join({{0x91, 0x01, 0x02, 0x55, 0x05}, Text("1"), {0x51, 0x01, 0x03, 0x54, 0x00}, Text("ab")}),
         {"URI tel:1", "Text (no language): \"ab\""}},
        {"cut short", Join({{0xD1, 0x01, 0x0C, 0x55, 0x04}, Text("exa")}), {"record cut short"}},
    };
    for (const NdefCase& c : cases)
        EXPECT_EQ(rf::ndef::DescribeMessage(c.message), c.records) << c.name;
}

const Bytes kUriMessage = {0xD1, 0x01, 0x04, 0x55, 0x01, 'a', '.', 'b'};

// The same message read from each tag type's memory.
const Case kNdefReads[] = {
    {"Type2FromPage3",
     {Tx({0x30, 0x03})},
     Rx({0xE1, 0x10, 0x12, 0x00, 0x03, 0x08, 0xD1, 0x01, 0x04, 0x55, 0x01, 'a', '.', 'b', 0xFE, 0x00}),
     "READ 3 data: E1 10 12 00 ...; NDEF: URI http://www.a.b",
     CrcStatus::Chip,
     {{"capability container", "E1 10 12 00 (version 1.0, 144 bytes of data, read granted, write granted)"},
      {"ndef record 1", "URI http://www.a.b"}}},
    {"Type2CutAtThePagesRead",
     {Tx({0x30, 0x03})},
     Rx({0xE1, 0x10, 0x12, 0x00, 0x03, 0x0C, 0xD1, 0x01, 0x08, 0x55, 0x01, 'a', '.', 'b', 'c', 'd'}),
     "READ 3 data: E1 10 12 00 ...",
     CrcStatus::Chip,
     {{"ndef record 1", "<no field ndef record 1>"}}},
};

const Case kNdefType5[] = {
    {"Type5FromBlock0",
     {Tx({0x02, 0x23, 0x00, 0x03})},
     Rx({0x00, 0xE1, 0x40, 0x10, 0x00, 0x03, 0x08, 0xD1, 0x01, 0x04, 0x55, 0x01, 'a', '.', 'b', 0xFE, 0x00}),
     "Blocks 0-3: 4 x 4 bytes; NDEF: URI http://www.a.b",
     CrcStatus::Chip,
     {{"capability container", "E1 40 10 00 (version 1.0, 128 bytes of data)"}}},
};

const Bytes kAttributeBlock = {0x10, 0x04, 0x01, 0x00, 0x0D, 0,    0,    0,
                               0,    0x00, 0x01, 0x00, 0x00, 0x08, 0x00, 0x2C};
const Bytes kIdm = {0x01, 0x2E, 0x3D, 0x4C, 0x5B, 0x6A, 0x79, 0x88};

const Case kNdefType3[] = {
    {"Type3FromTheAttributeBlock",
     {Tx(Join({{0x10, 0x06}, kIdm, {0x01, 0x0B, 0x00, 0x02, 0x80, 0x00, 0x80, 0x01}}))},
     Rx(Join({{0x2D, 0x07}, kIdm, {0x00, 0x00, 0x02}, kAttributeBlock, kUriMessage, Bytes(8, 0x00)})),
     "Read Without Encryption response: 2 blocks; NDEF: URI http://www.a.b",
     CrcStatus::Chip,
     {{"block 0", "10 04 01 00 0D 00 00 00 00 00 01 00 00 08 00 2C"}}},
};

class NdefType2 : public ::testing::TestWithParam<Case> {};
class NdefType5 : public ::testing::TestWithParam<Case> {};
class NdefType3 : public ::testing::TestWithParam<Case> {};
TEST_P(NdefType2, Decode) { CheckCase(rf::Protocol::Iso14443A, GetParam()); }
TEST_P(NdefType5, Decode) { CheckCase(rf::Protocol::Iso15693, GetParam()); }
TEST_P(NdefType3, Decode) { CheckCase(rf::Protocol::Felica, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, NdefType2, ::testing::ValuesIn(kNdefReads), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, NdefType5, ::testing::ValuesIn(kNdefType5), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, NdefType3, ::testing::ValuesIn(kNdefType3), CaseName);

// A Type 4 tag's NDEF application, file by file: the capability container
// names the NDEF file, its first two bytes the message's length.
TEST(Ndef, Type4FilesReadThroughApdus) {
    auto dialogue = rf::MakeDialogue(rf::Protocol::Iso14443A);
    const Bytes cc = {0x00, 0x0F, 0x20, 0x00, 0x3B, 0x00, 0x34, 0x04,
                      0x06, 0xE1, 0x04, 0x08, 0x00, 0x00, 0x00};
    const std::vector<Frame> exchange = {
        kRats,
        kAts,
        Tx(Join({{0x02, 0x00, 0xA4, 0x04, 0x00, 0x07}, kNdefAid, {0x00}})),
        Rx({0x02, 0x90, 0x00}),
        Tx({0x03, 0x00, 0xA4, 0x00, 0x0C, 0x02, 0xE1, 0x03}),
        Rx({0x03, 0x90, 0x00}),
        Tx({0x02, 0x00, 0xB0, 0x00, 0x00, 0x0F}),
    };
    for (const Frame& frame : exchange)
        DecodeFrame(*dialogue, frame);
    rf::Decoded read = DecodeFrame(*dialogue, Rx(Join({{0x02}, cc, {0x90, 0x00}})));
    EXPECT_EQ(FieldValue(read, "ndef file"),
              "E104 (NDEF file), at most 2048 bytes, read granted, write granted");
    EXPECT_EQ(FieldValue(read, "mapping version"), "2.0");
    for (const Frame& frame : {Tx({0x03, 0x00, 0xA4, 0x00, 0x0C, 0x02, 0xE1, 0x04}), Rx({0x03, 0x90, 0x00}),
                               Tx({0x02, 0x00, 0xB0, 0x00, 0x00, 0x02}), Rx({0x02, 0x00, 0x08, 0x90, 0x00}),
                               Tx({0x03, 0x00, 0xB0, 0x00, 0x02, 0x08})})
        EXPECT_EQ(FieldValue(DecodeFrame(*dialogue, frame), "ndef record 1"), "<no field ndef record 1>");
    read = DecodeFrame(*dialogue, Rx(Join({{0x03}, kUriMessage, {0x90, 0x00}})));
    EXPECT_EQ(read.summary, "I-block 1 (10 bytes): 8 bytes, 9000 success; NDEF: URI http://www.a.b");
    EXPECT_EQ(FieldValue(read, "ndef message"), "D1 01 04 55 01 61 2E 62");
}

// One tag per activation, with the most its frames tell of it.
TEST(TagIdentification, FromTheFramesOfEachProtocol) {
    struct TagCase {
        const char* name;
        rf::Protocol protocol;
        std::vector<Frame> frames; // the last one names the tag
        const char* uid;
        const char* type;
    };
    const std::vector<Frame> classic = {Tx({0x26}, 7),
                                        Rx({0x04, 0x00}),
                                        Tx({0x93, 0x20}),
                                        Rx({0x04, 0xA2, 0x3B, 0x1C, 0x81}),
                                        Tx({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81}),
                                        Rx({0x08})};
    std::vector<Frame> desfire = {
        Tx({0x26}, 7), Rx({0x44, 0x03}), Tx({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81}), Rx({0x20}), kRats,
        kAts};
    std::vector<Frame> ntag = {
        Tx({0x26}, 7), Rx({0x44, 0x00}), Tx({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81}),
        Rx({0x00}),    Tx({0x60}),       Rx({0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x0F, 0x03})};
    const TagCase cases[] = {
        {"MIFARE Classic", rf::Protocol::Iso14443A, classic, "04 A2 3B 1C", "NXP MIFARE Classic 1K"},
        {"DESFire by its ATS", rf::Protocol::Iso14443A, desfire, "04 A2 3B 1C", "NXP MIFARE DESFire"},
        {"NTAG by GET_VERSION", rf::Protocol::Iso14443A, ntag, "04 A2 3B 1C", "NXP NTAG213"},
        {"ICODE SLIX",
         rf::Protocol::Iso15693,
         {Tx({0x26, 0x01, 0x00}), Rx({0x00, 0x00, 0x08, 0x07, 0x06, 0x05, 0x10, 0x01, 0x04, 0xE0})},
         "E0 04 01 10 05 06 07 08",
         "NXP ICODE SLIX"},
        {"ICODE DNA",
         rf::Protocol::Iso15693,
         {Tx({0x26, 0x01, 0x00}), Rx({0x00, 0x00, 0x08, 0x07, 0x06, 0x05, 0x18, 0x01, 0x04, 0xE0})},
         "E0 04 01 18 05 06 07 08",
         "NXP ICODE DNA"},
        {"ST M24LR64-R",
         rf::Protocol::Iso15693,
         {Tx({0x02, 0x2B}), Rx({0x00, 0x0F, 0x08, 0x07, 0x06, 0x05, 0x04, 0x2C, 0x02, 0xE0, 0x00, 0x3E, 0xFF,
                                0x07, 0x03, 0x2C})},
         "E0 02 2C 04 05 06 07 08",
         "ST M24LR64-R"},
        {"Tag-it HF-I Plus inlay",
         rf::Protocol::Iso15693,
         {Tx({0x26, 0x01, 0x00}), Rx({0x00, 0x00, 0x6D, 0xA7, 0x39, 0x58, 0x11, 0x02, 0x07, 0xE0})},
         "E0 07 02 11 58 39 A7 6D",
         "Texas Instruments Tag-it HF-I Plus inlay"},
        {"FeliCa Lite-S",
         rf::Protocol::Felica,
         {Rx(Join({{0x12, 0x01}, kIdm, {0x00, 0xF1, 0x00, 0x00, 0x00, 0x01, 0x43, 0x00}}))},
         "01 2E 3D 4C 5B 6A 79 88",
         "Sony FeliCa Lite-S (RC-S966)"},
        {"ISO14443B",
         rf::Protocol::Iso14443B,
         {Tx({0x05, 0x00, 0x00}),
          Rx({0x50, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x71, 0x71})},
         "12 34 56 78",
         "ISO14443B tag, ISO14443-4"},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialogue = rf::MakeDialogue(c.protocol);
        std::optional<rf::TagSeen> tag;
        for (const Frame& frame : c.frames)
            if (std::optional<rf::TagSeen> seen = DecodeFrame(*dialogue, frame).tag) tag = seen;
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->uid, c.uid);
        EXPECT_EQ(tag->type, c.type);
    }
}

} // namespace
} // namespace rftest
