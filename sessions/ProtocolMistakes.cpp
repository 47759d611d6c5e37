// Sessions of the protocols' own frames done wrong: ISO14443A short frames,
// CRCs, anticollision and Type 2 Tag writes; ISO15693 rate flags, slots and
// option-flag writes.
#include "sessions/Parts.h"

namespace sessions::parts {

namespace {

// Bit 7 of ISO Control turns the receive CRC off: 0x88 suits the ATQA and UID, which carry none,
// and 0x08 expects one.
void Ready14443A(Script& s, U8 iso = 0x88) {
    s.Init();
    SetUp u = Iso14443A();
    u.isoControl = iso;
    Apply(s, u);
}

// Bit 0 of the mask enables the no-response interrupt, which is how an empty slot is noticed.
void Ready15693(Script& s, U8 mask = 0x3F) {
    s.Init();
    Apply(s, Iso15693());
    s.Write(0x0D, {mask});
}

// After a 16-slot inventory's first slot: each later slot closed by Reset
// FIFO and an EOF, empty, with the interrupt an empty slot gives.
void EmptySlots(Script& s, int slots, U8 irq) {
    for (int i = 0; i < slots; ++i) {
        s.Command(0x0F).Command(0x14);
        // The first status, 0x80, reports that the EOF has gone out; the second is the outcome of
        // the slot, 0x01 for no response or 0x00 when that interrupt is masked.
        s.Pause(300).Irq(0x80).Command(0x0F).Pause(300).Irq(irq);
    }
}

// Flags 0x06 are 0x26 without 0x20, which asks for 16 slots. The tag answers in the first, and
// `slots` counts those after it, so 15 makes a full round.
void Inventory16(Script& s, int slots, U8 emptySlotIrq) {
    s.Transmit({0x06, 0x01, 0x00}, true);
    s.Answer(kInventoryAnswer);
    EmptySlots(s, slots, emptySlotIrq);
}

// REQA with the anticollision framing on, as `crc` and `bits` say, and no answer.
void UnansweredReqa(Script& s, bool crc, unsigned bits) {
    s.Write(0x10, {0x00}).Transmit({0x26}, crc, bits);
    s.NoAnswer();
}

} // namespace

std::vector<Session> ProtocolMistakes() {
    return {
        {"short-frame-bits", "REQA sent as a whole byte (TX length 1E=0x10) instead of 7 bits",
         "short-frame-bits",
         [](Script& s, bool m) {
             Ready14443A(s);
             // The correct variant returns here, so the lines below describe the mistake alone;
             // the later sessions that return early work the same way.
             if (!m) return ReqaToSelect(s, false);
             UnansweredReqa(s, false, 8);
         }},
        {"tx-crc", "REQA sent with CRC (0x91): the tag never answers", "tx-crc",
         [](Script& s, bool m) {
             Ready14443A(s);
             if (!m) return ReqaToSelect(s, false);
             UnansweredReqa(s, true, 7);
         }},
        {"rx-crc", "REQA sent with ISO Control 0x08 (RX CRC on): the ATQA comes with a CRC error", "rx-crc",
         [](Script& s, bool m) {
             Ready14443A(s, m ? 0x08 : 0x88);
             if (!m) return ReqaToSelect(s, false);
             s.Write(0x10, {0x00}).Transmit({0x26}, false, 7);
             // 0x50 is 0x40, reception, with 0x10, the CRC error: the ATQA has no CRC, but the
             // receiver checks for one.
             s.Answer(kAtqa, 0x50);
         }},
        {"rx-crc-select", "SELECT sent with ISO Control still 0x88: the SAK comes with its CRC bytes",
         "rx-crc-select",
         [](Script& s, bool m) {
             Ready14443A(s);
             if (!m) return ReqaToSelect(s);
             // Stops before the switch to ISO Control 0x08, so the SELECT below runs with the
             // receive CRC still off.
             ReqaToSelect(s, false);
             s.Transmit(SelectFrame(), true);
             // B6 DD is the CRC_A of the SAK 0x08; the chip passes it on instead of checking and
             // removing it.
             s.Answer({0x08, 0xB6, 0xDD});
         }},
        {"anticoll-framing", "Anticollision with special function register 0x10 bit 1 set (framing off)",
         "anticoll-framing",
         [](Script& s, bool m) {
             Ready14443A(s);
             if (!m) return ReqaToSelect(s, false);
             s.Write(0x10, {0x02}).Transmit({0x26}, false, 7);
             s.Answer(kAtqa);
             // REQA and ATQA still work with the framing off; the anticollision frame is the one
             // left without an answer.
             s.Transmit({0x93, 0x20}, false);
             s.NoAnswer();
         }},
        {"anticoll-length", "Anticollision frame NVB 0x20 sent with TX length 1E=0x10 (one byte)",
         "anticoll-length",
         [](Script& s, bool m) {
             Ready14443A(s);
             if (!m) return ReqaToSelect(s, false);
             s.Write(0x10, {0x00}).Transmit({0x26}, false, 7);
             s.Answer(kAtqa);
             // Written as a raw window to give a length that does not fit. 0x3D is a continuous
             // write from 0x1D on: 0x00 and 0x10 announce one byte, but two follow, 0x93 and 0x20.
             // The right length would be 0x00, 0x20.
             s.Window({0x8F, 0x90, 0x3D, 0x00, 0x10, 0x93, 0x20});
             s.NoAnswer();
         }},
        {"anticoll-nvb", "After a collision at position 0x24 the next anticollision sends NVB 0x04",
         "anticoll-nvb",
         [](Script& s, bool m) {
             Ready14443A(s);
             s.Write(0x10, {0x00}).Transmit({0x26}, false, 7);
             s.Answer(kAtqa);
             s.Transmit({0x93, 0x20}, false);
             // 0x42 is reception (0x40) with a collision (0x02).
             s.Pause(300).Irq(0x80).Command(0x0F).Pause(600).Irq(0x42);
             // The position is read before the closing Reset FIFO, which would clear it.
             s.Read(0x0E, {0x24}).Read(0x1C, {0x01}).Read(0x1F, {0x0D}).Command(0x0F);
             // NVB has the whole bytes in its high digit and the odd bits in its low one. The
             // collision at 0x24 means two bytes, SEL and NVB, plus four valid UID bits, so 0x24
             // is sent back unchanged. 0x04 drops the two whole bytes from the count.
             const U8 nvb = m ? 0x04 : 0x24;
             const auto [high, low] = Script::Length(3, 4);
             // Three bytes are sent but only four bits of the last count: the low half of 0x0D,
             // the bits received before the collision.
             s.Window({0x8F, 0x90, 0x3D, high, low, 0x93, nvb, 0x0D});
             s.NoAnswer();
         }},
        {"collision-position-lost", "Reset FIFO after a collision, before the collision position was read",
         "collision-position-lost",
         [](Script& s, bool m) {
             Ready14443A(s);
             s.Write(0x10, {0x00}).Transmit({0x26}, false, 7);
             s.Answer(kAtqa);
             s.Transmit({0x93, 0x20}, false);
             s.Pause(300).Irq(0x80).Command(0x0F).Pause(600).Irq(0x42);
             // The Reset FIFO above follows the end of transmission and does no harm; the one
             // below comes after the collision, so this is the last chance to read the position.
             if (!m) s.Read(0x0E, {0x24});
             s.Read(0x1C, {0x01}).Read(0x1F, {0x0D}).Command(0x0F);
         }},
        {"t2t-4bit", "Type 2 Tag WRITE sent with 4-bit receive off: its 4-bit ACK is lost", "t2t-4bit",
         [](Script& s, bool m) {
             Ready14443A(s);
             ReqaToSelect(s, true, {0x00});
             // ReqaToSelect leaves 0x10 at 0x02. 0x06 keeps that bit and adds 0x04, the 4-bit
             // receive.
             if (!m) s.Write(0x10, {0x06});
             // WRITE, page 4 and its four data bytes; the tag replies with the ACK 0x0A, four bits
             // without a CRC.
             s.Transmit({0xA2, 0x04, 0x01, 0x02, 0x03, 0x04}, true);
             s.Answer({0x0A});
         }},
        {"eof-outside-iso15693", "The ISO15693 slot command (0x94) sent in ISO14443A", "eof-outside-iso15693",
         [](Script& s, bool m) {
             Ready14443A(s);
             ReqaToSelect(s, false);
             if (m) s.Command(0x0F).Command(0x14);
         }},
        {"iso15693-rate-flags", "Inventory flags 0x24 (low data rate) with ISO Control 0x02 (high rate)",
         "iso15693-rate-flags",
         [](Script& s, bool m) {
             Ready15693(s);
             if (!m) return Inventory(s);
             // 0x24 differs from 0x26 in bit 1, the data rate flag, while ISO Control stays at the
             // high rate.
             s.Transmit({0x24, 0x01, 0x00}, true);
             s.Pause(300).Irq(0x80).Command(0x0F).Pause(600).Irq(0x04).Command(0x0F);
         }},
        {"iso15693-slots-eof", "A 16-slot inventory closed after 3 of its 15 later slots",
         "iso15693-slots-eof",
         [](Script& s, bool m) {
             Ready15693(s);
             // The first slot plus 3 makes 4 of 16, and the next inventory starts with 12 slots
             // still open.
             Inventory16(s, m ? 3 : 15, 0x01);
             Inventory(s);
         }},
        {"iso15693-no-response-irq",
         "A 16-slot inventory with the no-response interrupt masked (0x0D = 0x3E)",
         "iso15693-no-response-irq",
         [](Script& s, bool m) {
             Ready15693(s, m ? 0x3E : 0x3F);
             // All 16 slots are gone through in both variants; only the status of the empty ones
             // differs, 0x00 where the interrupt is masked.
             Inventory16(s, 15, m ? 0x00 : 0x01);
         }},
        {"iso15693-option-eof", "A write with the option flag, never followed by its EOF",
         "iso15693-option-eof",
         [](Script& s, bool m) {
             Ready15693(s);
             // Flags 0x42 are the option flag 0x40 with the high data rate 0x02; 0x21 writes one
             // block, here block 5 with four bytes. With the option flag set the tag holds back
             // its answer until it gets an EOF.
             s.Transmit({0x42, 0x21, 0x05, 0x11, 0x22, 0x33, 0x44}, true);
             s.Pause(300).Irq(0x80).Command(0x0F);
             if (m) {
                 s.Pause(2000).Irq(0x00);
             } else {
                 // 20 ms leave the tag time to program the block before the EOF asks for its
                 // answer.
                 s.Pause(20000).Command(0x0F).Command(0x14);
                 s.Answer({0x00});
             }
             Inventory(s);
         }},
    };
}

} // namespace sessions::parts
