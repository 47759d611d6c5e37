// The pieces of a correct driver's sessions, and the sessions themselves.
#include "sessions/Parts.h"

namespace sessions::parts {

// Read from the end, the last eight bytes are the UID E0 07 01 00 14 2B 9A 63.
const Bytes kInventoryAnswer = {0x00, 0x00, 0x63, 0x9A, 0x2B, 0x14, 0x00, 0x01, 0x07, 0xE0};
const Bytes kAtqa = {0x04, 0x00};
// The fifth byte is the XOR of the four before it: DE ^ AD = 73, 73 ^ BE = CD, CD ^ EF = 22. A
// changed UID byte needs a new BCC.
const Bytes kUidCl1 = {0xDE, 0xAD, 0xBE, 0xEF, 0x22};
const Bytes kSak = {0x08};
// Twelve bytes: 0x50, four of PUPI, four of application data and three of protocol info.
const Bytes kAtqb = {0x50, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x71, 0x85};
// The first byte is the length and counts itself: 0x12 is 18, made of length, response code, 8
// bytes of IDm and 8 of PMm.
const Bytes kFelicaAnswer = {0x12, 0x01, 0x01, 0x2E, 0x3C, 0x4D, 0x5E, 0x6F, 0x70,
                             0x81, 0x03, 0x01, 0x4B, 0x02, 0x4F, 0x49, 0x93, 0xFF};

namespace {

constexpr double kMicrosPerMilli = 1000.0;

} // namespace

// The modulator is written after ISO Control because a write to ISO Control brings back the
// protocol's preset in 0x09. An empty optional leaves out its write and nothing else, which is how
// the mistakes drop a single register.
void Apply(Script& s, const SetUp& u) {
    s.Write(0x00, {u.chipStatus});
    if (u.isoControl) s.Write(0x01, {*u.isoControl});
    if (u.modulator) s.Write(0x09, {*u.modulator});
    s.Write(0x14, {0x0C});
    if (u.nfcTargetLevel) s.Write(0x18, {*u.nfcTargetLevel});
    // Guard times are kept in milliseconds and the script pauses in microseconds: 1.5 becomes
    // 1500. The pause stands last, so the field has been on for at least this long when the first
    // frame goes out.
    s.Pause(u.guardMs * kMicrosPerMilli);
}

// The values follow the order of SetUp's fields: chip status, ISO Control, modulator, NFC target
// level, guard time.
SetUp Iso15693() { return {0x20, U8{0x02}, U8{0x01}, U8{0x00}, 1.5}; }
SetUp Iso14443A() { return {0x20, U8{0x88}, U8{0x01}, U8{0x00}, 6.0}; }
SetUp Iso14443B() { return {0x20, U8{0x0C}, U8{0x00}, U8{0x00}, 6.0}; }
SetUp Felica() { return {0x20, U8{0x1A}, U8{0x00}, U8{0x00}, 21.0}; }

// The default 0x26 is 0x20 (one slot), 0x04 (inventory) and 0x02 (high data rate). The answer is
// the same whatever flags are passed.
void Inventory(Script& s, U8 flags) {
    s.Transmit({flags, 0x01, 0x00}, true);
    s.Answer(kInventoryAnswer);
}

Bytes SelectFrame() {
    // Put together front first: g++ 12 takes an insert at the end of a
    // two-byte vector for a write past it.
    Bytes frame = kUidCl1;
    // Gives 93 70 DE AD BE EF 22. NVB 0x70 announces seven whole bytes, SEL and NVB included; the
    // CRC is left to Transmit.
    frame.insert(frame.begin(), {0x93, 0x70});
    return frame;
}

void ReqaToSelect(Script& s, bool select, const Bytes& sak) {
    s.Write(0x10, {0x00}); // anticollision framing on
    s.Transmit({0x26}, false, 7);
    s.Answer(kAtqa);
    // NVB 0x20 counts two whole bytes, SEL and NVB themselves, so no UID bits are known yet and
    // any tag may answer.
    s.Transmit({0x93, 0x20}, false);
    s.Answer(kUidCl1);
    // Stopping here leaves 0x10 at 0x00 and ISO Control as the set-up wrote it; rx-crc-select
    // builds on that state.
    if (!select) return;
    s.Write(0x01, {0x08}); // the SAK carries a CRC
    // Repeated because the ISO Control write just before it restores the modulator's preset.
    s.Write(0x09, {0x01});
    s.Transmit(SelectFrame(), true);
    s.Answer(sak);
    s.Write(0x10, {0x02}); // the UID is complete
}

std::vector<Session> CorrectSessions() {
    return {
        {"init",
         "Software Initialization, Idle, the start-up writes, the IRQ status cleared; the field stays off",
         "",
         [](Script& s, bool) {
             s.Init();
             s.Read(0x09, {0x01});
             s.Irq(0x00);
         }},
        {"iso15693-inventory", "Start-up, ISO15693 set-up, a 1-slot inventory and the tag's answer", "",
         [](Script& s, bool) {
             s.Init();
             Apply(s, Iso15693());
             Inventory(s);
         }},
        {"iso15693-no-tag", "The same inventory with no tag in the field: the no-response interrupt", "",
         [](Script& s, bool) {
             s.Init();
             Apply(s, Iso15693());
             // 0x3F differs from the 0x3E read after a reset in bit 0, the no-response interrupt.
             s.Write(0x0D, {0x3F}); // the no-response interrupt on
             s.Transmit({0x26, 0x01, 0x00}, true);
             s.NoAnswer();
         }},
        {"iso14443a-select",
         "ISO14443A from REQA through anticollision (cascade level 1) to SELECT and the SAK", "",
         [](Script& s, bool) {
             s.Init();
             Apply(s, Iso14443A());
             ReqaToSelect(s);
         }},
        {"iso14443b", "ISO14443B: REQB and the ATQB", "",
         [](Script& s, bool) {
             s.Init();
             Apply(s, Iso14443B());
             s.Transmit({0x05, 0x00, 0x00}, true);
             s.Answer(kAtqb);
         }},
        {"felica", "FeliCa polling (SENSF_REQ) at 212 kbps and the card's answer", "",
         [](Script& s, bool) {
             s.Init();
             Apply(s, Felica());
             // The leading 0x06 is the length with itself counted; system code 0xFFFF addresses
             // any card.
             s.Transmit({0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00}, true);
             s.Answer(kFelicaAnswer);
         }},
    };
}

} // namespace sessions::parts
