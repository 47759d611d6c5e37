// ISO14443B frames: REQB/WUPB and their slots, ATQB, ATTRIB, HLTB.
#include <gtest/gtest.h>

#include "RfCases.h"

namespace rftest {
namespace {

using rf::CrcStatus;
// Checks how single ISO14443B frames decode to a summary, a CRC status and named fields, with one
// table row per test. CheckCase gives a row its own dialogue, replays the row's earlier frames
// without looking at their results, then compares the last frame. Frames built by Tx or Rx alone
// expect the status Chip, while those that carry their CRC expect Ok or Bad, or None when they are
// too short to hold one.
constexpr rf::CrcKind kCrc = rf::CrcKind::B;

// Kept without a CRC: WithCrc and WithBadCrc take the frame by value and append to their copy, so
// several rows can share it. It must stand above kCases, as objects in one file are initialised
// from top to bottom.
const Frame kReqb = Tx({0x05, 0x00, 0x00});
// PUPI 01 02 03 04, no application data, 106 kbit/s only, 256 bytes,
// ISO14443-4, FWI 8 and CID supported.
const Frame kAtqb = Rx({0x50, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x81});
// After the PUPI come four parameter bytes. In 0x08 the low four bits are frame size code 8, for
// 256 bytes, and the zero high bits mean 106 kbit/s both ways; the last byte gives CID 0.
const Frame kAttrib = Tx({0x1D, 0x01, 0x02, 0x03, 0x04, 0x00, 0x08, 0x01, 0x00});

// Direction matters as much as the first byte: 0x50 is HLTB from the reader but ATQB from the tag.
// Slot-MARKER 0x35 has 3 in its high four bits and names slot 4, as slot 1 needs no marker. An
// empty field list leaves fields unchecked.
const Case kCases[] = {
    {"Reqb",
     {},
     WithCrc(kCrc, kReqb),
     "REQB (AFI 0x00, 1 slot)",
     CrcStatus::Ok,
     {{"afi", "0x00"}, {"param", "0x00 (1 slot)"}}},
    {"WupbFourSlots",
     {},
     Tx({0x05, 0x10, 0x1A}),
     "WUPB (AFI 0x10, 4 slots)",
     CrcStatus::Chip,
     {{"param", "0x1A (4 slots, extended ATQB)"}}},
    {"ReqbBadCrc", {}, WithBadCrc(kCrc, kReqb), "REQB (AFI 0x00, 1 slot)", CrcStatus::Bad, {}},
    {"ReqbTruncated", {}, Tx({0x05, 0x00}), "REQB (truncated)", CrcStatus::Chip, {{"bytes", "05 00"}}},
    {"SlotMarker", {}, WithCrc(kCrc, Tx({0x35})), "Slot-MARKER 4", CrcStatus::Ok, {{"slot", "4"}}},
    {"Atqb",
     {kReqb},
     WithCrc(kCrc, kAtqb),
     "ATQB PUPI 01 02 03 04",
     CrcStatus::Ok,
     {{"pupi", "01 02 03 04"},
      {"application data", "00 00 00 00"},
      {"bit rates", "0x00 (106 kbit/s only)"},
      {"max frame size", "8 (256 bytes)"},
      {"protocol type", "0x01 (ISO14443-4)"},
      {"fwi", "8 (77.3 ms)"},
      {"fo", "0x01 (CID supported)"}}},
    {"AtqbAfterSlotMarker", {Tx({0x35})}, kAtqb, "ATQB PUPI 01 02 03 04", CrcStatus::Chip, {}},
    {"AtqbTruncated", {kReqb}, WithCrc(kCrc, Rx({0x50, 0x01, 0x02})), "ATQB (truncated)", CrcStatus::Ok, {}},
    {"Attrib",
     {},
     WithCrc(kCrc, kAttrib),
     "ATTRIB PUPI 01 02 03 04 (CID 0)",
     CrcStatus::Ok,
     {{"param 2", "0x08 (to reader 106 kbit/s, to tag 106 kbit/s, FSD 256 bytes)"},
      {"param 3", "0x01 (ISO14443-4)"}}},
    {"AttribTruncated",
     {},
     Tx({0x1D, 0x01, 0x02, 0x03, 0x04, 0x00}),
     "ATTRIB (truncated)",
     CrcStatus::Chip,
     {}},
    {"AttribAnswer",
     {kAttrib},
     WithCrc(kCrc, Rx({0x11})),
     "ATTRIB answer (MBLI 1, CID 1)",
     CrcStatus::Ok,
     {}},
    {"IBlockAfterAttrib",
     {kAttrib, Rx({0x00}), Tx({0x02, 0x00, 0xA4})},
     Rx({0x02, 0x90, 0x00}),
     "I-block 0 (2 bytes): 9000 success",
     CrcStatus::Chip,
     {{"inf", "90 00"}, {"sw", "9000 success"}}},
    {"Hltb", {}, Tx({0x50, 0x01, 0x02, 0x03, 0x04}), "HLTB PUPI 01 02 03 04", CrcStatus::Chip, {}},
    {"HltbAnswer", {Tx({0x50, 0x01, 0x02, 0x03, 0x04})}, Rx({0x00}), "HLTB answer", CrcStatus::Chip, {}},
    {"HltbTruncated", {}, Tx({0x50, 0x01}), "HLTB (truncated)", CrcStatus::Chip, {}},
    {"UnknownCommand",
     {},
     WithCrc(kCrc, Tx({0x77, 0x01})),
     "unknown command 0x77",
     CrcStatus::Ok,
     {{"bytes", "77 01"}}},
    {"UnknownResponse", {}, Rx({0x12, 0x34}), "unknown response", CrcStatus::Chip, {{"bytes", "12 34"}}},
    {"TooShortForCrc", {}, Raw(Rx({0x00, 0x01})), "unknown response", CrcStatus::None, {}},
    {"Empty", {}, Tx({}), "empty frame", CrcStatus::Chip, {}},
};

class Iso14443BFrames : public ::testing::TestWithParam<Case> {};

TEST_P(Iso14443BFrames, Decode) { CheckCase(rf::Protocol::Iso14443B, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Iso14443BFrames, ::testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace rftest
