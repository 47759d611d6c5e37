// Sessions of a link that does not work (the chip does not answer as it
// should, accesses cut by chip select) and of a set-up that is wrong.
#include "sessions/Parts.h"

namespace sessions::parts {

namespace {

// Start-up and the ISO15693 set-up, with one of its writes changed.
void Iso15693With(Script& s, SetUp u) {
    s.Init();
    Apply(s, u);
}

} // namespace

// In these lambdas m true builds the mistake and m false its correct counterpart, which differs as
// little as possible.
std::vector<Session> LinkMistakes() {
    return {
        {"reset-value", "Register 0x09 reads 0x00 after Software Initialization, where the chip shows 0x91",
         "reset-value",
         [](Script& s, bool m) {
             // The start-up is spelled out without its writes, because Init leaves 0x01 in 0x09
             // and the reset value would be gone.
             s.Command(0x03).Command(0x00).Pause(1000);
             // The cast is needed: the conditional is an int known only at run time, and braces
             // refuse to narrow it to a byte.
             s.Read(0x09, {U8(m ? 0x00 : 0x91)});
             // 0x0B shows its reset value in both variants, which proves that MISO works and sets
             // this session apart from miso-dead.
             s.Read(0x0B, {0x87});
         }},
        {"miso-dead", "Every register reads 0x00 after Software Initialization: MISO gives nothing",
         "miso-dead",
         [](Script& s, bool m) {
             s.Command(0x03).Command(0x00).Pause(1000);
             s.Read(0x09, {U8(m ? 0x00 : 0x91)});
             s.Read(0x0B, {U8(m ? 0x00 : 0x87)});
             // The three registers have reset values other than zero (0x91, 0x87, 0x3E), so zeros
             // in all of them point to the line and not to one register.
             s.Read(0x0D, {U8(m ? 0x00 : 0x3E)});
         }},
        {"init-retry", "Software Initialization tried again and again, 0x09 never reading 0x91", "init-retry",
         [](Script& s, bool m) {
             for (int i = 0; i < 3; ++i) {
                 s.Command(0x03).Command(0x00).Pause(1000);
                 s.Read(0x09, {U8(m ? 0x00 : 0x91)});
                 // A correct driver sees 0x91 in the first round and stops; the mistaken one goes
                 // through three full rounds.
                 if (!m) break;
             }
         }},
        {"readback-mismatch", "FIFO IRQ levels written 0x0C read back 0x06", "readback-mismatch",
         [](Script& s, bool m) {
             s.Init();
             s.Write(0x14, {0x0C});
             s.Read(0x14, {U8(m ? 0x06 : 0x0C)});
         }},
        {"readback-unstable", "Special function register 0x10 reads 0x00, then 0x04 with no write between",
         "readback-unstable",
         [](Script& s, bool m) {
             s.Init();
             s.Read(0x10, {0x00});
             // The same register is read twice with nothing in between, so the change from 0x00 to
             // 0x04 cannot come from the driver.
             s.Read(0x10, {U8(m ? 0x04 : 0x00)});
         }},
        {"rssi-all-ones", "RSSI and oscillator status reads 0xFF", "rssi-all-ones",
         [](Script& s, bool m) {
             s.Init();
             s.Write(0x00, {0x20});
             s.Command(0x19);
             // 0x40 is bit 6 alone, the oscillator running, with both RSSI fields at zero.
             s.Read(0x0F, {U8(m ? 0xFF : 0x40)});
         }},
        {"cs-split-read", "The IRQ status read split into two windows (chip select toggled per byte)",
         "cs-split-read",
         [](Script& s, bool m) {
             Iso15693With(s, Iso15693());
             // 0x4C is the read bit 0x40 with address 0x0C. Once chip select has risen, the next
             // byte opens a new access, so the 0x00 meant to clock out the status is taken as an
             // address byte.
             if (m)
                 s.Window({0x4C}).Window({0x00}, {0x00});
             else
                 s.Window({0x4C, 0x00}, {0x00, 0x00});
             Inventory(s);
         }},
        {"cs-split-write", "A register write split into two windows", "cs-split-write",
         [](Script& s, bool m) {
             Iso15693With(s, Iso15693());
             // The same two bytes go over the wire in both variants; after the split 0x0C is no
             // longer the value for 0x14 but the first byte of another access.
             if (m)
                 s.Window({0x14}).Window({0x0C});
             else
                 s.Window({0x14, 0x0C});
             Inventory(s);
         }},
        {"command-bit-missing", "Reset FIFO sent as 0x0F, without its command bit", "command-bit-missing",
         [](Script& s, bool m) {
             Iso15693With(s, Iso15693());
             // 0x8F is the command bit 0x80 with code 0x0F. Without that bit the byte addresses
             // register 0x0F for a write.
             s.Window({U8(m ? 0x0F : 0x8F)});
             Inventory(s);
         }},
        {"command-dummy-byte", "A 0x00 after each stand-alone direct command (a TRF7960 port)",
         "command-dummy-byte",
         [](Script& s, bool m) {
             Iso15693With(s, Iso15693());
             if (m)
                 s.Window({0x8F, 0x00});
             else
                 s.Command(0x0F);
             Inventory(s);
         }},
        {"rf-field-off", "ISO15693 inventories with Chip Status Control 0x01: the field never goes on",
         "rf-field-off",
         [](Script& s, bool m) {
             SetUp u = Iso15693();
             // Bit 5 switches the field on: 0x20 has it, 0x01 does not.
             u.chipStatus = m ? 0x01 : 0x20;
             Iso15693With(s, u);
             for (int i = 0; i < 3; ++i) {
                 s.Transmit({0x26, 0x01, 0x00}, true);
                 if (m) {
                     // The end of transmission (0x80) is still reported without a field. What is
                     // missing is the answer: 2 ms later the status reads 0x00.
                     s.Pause(300).Irq(0x80).Command(0x0F).Pause(2000).Irq(0x00);
                 } else {
                     s.Answer(kInventoryAnswer);
                 }
             }
         }},
        {"iso-control-unset",
         "An inventory sent with ISO Control never written (0x21, NFC mode, after reset)",
         "iso-control-unset",
         [](Script& s, bool m) {
             SetUp u = Iso15693();
             // An empty optional makes Apply skip 0x01 while the other writes stay in place.
             if (m) u.isoControl.reset();
             Iso15693With(s, u);
             s.Transmit({0x26, 0x01, 0x00}, true);
             if (m)
                 s.Pause(300).Irq(0x84);
             else
                 s.Answer(kInventoryAnswer);
         }},
        {"modulator-27mhz", "Modulator and SYS_CLK control never written: 0x91 selects a 27.12 MHz crystal",
         "modulator-27mhz",
         [](Script& s, bool m) {
             // The start-up is written out because Init would set 0x09. The register is normally
             // written twice, here and in Apply, so the mistake has to drop both writes to leave
             // 0x91 in place.
             s.Command(0x03).Command(0x00).Pause(1000).Command(0x0F);
             if (!m) s.Write(0x09, {0x01});
             s.Write(0x0B, {0x01}).Write(0x18, {0x00});
             SetUp u = Iso15693();
             if (m) u.modulator.reset();
             Apply(s, u);
             Inventory(s);
         }},
        {"modulation-depth", "ISO14443B sent with OOK 100 % (0x09 = 0x01) instead of ASK 10 %",
         "modulation-depth",
         [](Script& s, bool m) {
             s.Init();
             SetUp u = Iso14443B();
             // Both variants write 0x09, so the fault lies in the value and not in a missing
             // write.
             u.modulator = U8(m ? 0x01 : 0x00);
             Apply(s, u);
             s.Transmit({0x05, 0x00, 0x00}, true);
             s.Answer(kAtqb);
         }},
        {"modulator-preset",
         "0x09 never written after ISO Control: the modulator keeps the protocol's preset",
         "modulator-preset",
         [](Script& s, bool m) {
             // A capture that starts after the start-up, which set the crystal.
             SetUp u = Iso15693();
             // ISO Control is still written, so its preset decides the modulation. Init is left
             // out as well, or its write to 0x09 would show in the capture.
             if (m) u.modulator.reset();
             Apply(s, u);
             Inventory(s);
         }},
        {"preset-overwrite", "RX no-response wait set before ISO Control, which restores its preset",
         "preset-overwrite",
         [](Script& s, bool m) {
             s.Init();
             // The same write stands on one side or the other of Apply, which writes ISO Control;
             // before it the value is lost, after it the value holds.
             if (m) s.Write(0x07, {0x30});
             Apply(s, Iso15693());
             if (!m) s.Write(0x07, {0x30});
             Inventory(s);
         }},
        {"nfc-target-level", "NFC Target Detection Level 0x07 in reader mode", "nfc-target-level",
         [](Script& s, bool m) {
             SetUp u = Iso15693();
             u.nfcTargetLevel = U8(m ? 0x07 : 0x00);
             Iso15693With(s, u);
             Inventory(s);
         }},
        {"nfc-target-level-unset", "NFC Target Detection Level never cleared after Software Initialization",
         "nfc-target-level-unset",
         [](Script& s, bool m) {
             s.Command(0x03).Command(0x00).Pause(1000).Command(0x0F);
             s.Write(0x09, {0x01}).Write(0x0B, {0x01});
             // The set-up's own write to 0x18 is dropped in both variants, so this one alone
             // decides whether the level is ever cleared.
             if (!m) s.Write(0x18, {0x00});
             SetUp u = Iso15693();
             u.nfcTargetLevel.reset();
             Apply(s, u);
             Inventory(s);
         }},
        {"soft-init-settle", "Software Initialization followed at once by Reset FIFO: no Idle, no pause",
         "soft-init-settle",
         [](Script& s, bool m) {
             s.Command(0x03);
             // The mistake goes straight from Software Initialization to Reset FIFO; the correct
             // form has Idle and 1000 microseconds between them.
             if (!m) s.Command(0x00).Pause(1000);
             s.Command(0x0F).Write(0x09, {0x01}).Write(0x0B, {0x01}).Write(0x18, {0x00});
         }},
        {"supply-5v", "The field switched on with the 5 V supply selected (Chip Status Control 0x21)",
         "supply-5v",
         [](Script& s, bool m) {
             SetUp u = Iso15693();
             // 0x21 and 0x20 both have bit 5, the field, set; they differ in bit 0, the supply
             // range.
             u.chipStatus = m ? 0x21 : 0x20;
             Iso15693With(s, u);
             Inventory(s);
         }},
        {"guard-time", "REQA 1 ms after the field goes on, where ISO14443A tags need 5 ms", "guard-time",
         [](Script& s, bool m) {
             s.Init();
             SetUp u = Iso14443A();
             // Apply turns these into pauses of 1000 and 6000 microseconds, on either side of the
             // 5 ms limit. The register writes after the field goes on add a little to both.
             u.guardMs = m ? 1.0 : 6.0;
             Apply(s, u);
             ReqaToSelect(s, false);
         }},
        {"rf-collision-avoidance", "RF collision avoidance (0x84), which the TRF7970A does not carry out",
         "rf-collision-avoidance",
         [](Script& s, bool m) {
             s.Init();
             if (m) {
                 s.Command(0x04);
             } else {
                 // The correct form measures the RSSI and reads it back; 0x40 shows no foreign
                 // field, so the driver may switch on its own.
                 s.Command(0x19);
                 s.Read(0x0F, {0x40});
             }
         }},
    };
}

} // namespace sessions::parts
