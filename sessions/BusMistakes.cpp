// Sessions whose traffic is right but whose bus is not: the wrong SPI mode,
// wires swapped or missing, too slow a sample rate, dummy clocks, and the
// traffic of another chip altogether.
#include "sessions/Parts.h"

namespace sessions::parts {

namespace {

// Two inventories give the decoder the same exchange twice over. The callers change drawing
// options afterwards, which leaves the bytes as they are.
void Inventories(Script& s) {
    s.Init();
    Apply(s, Iso15693());
    Inventory(s);
    Inventory(s);
}

// An SPI flash on the bus: release from power-down, JEDEC ID, status,
// write enable, erase, read, power-down.
void Flash(Script& s) {
    s.Window({0xAB});
    // MISO is given byte for byte against MOSI, so the ID EF 40 18 starts at the second byte,
    // after the opcode has been clocked in.
    s.Window({0x9F, 0x00, 0x00, 0x00}, {0x00, 0xEF, 0x40, 0x18});
    s.Window({0x05, 0x00}, {0x00, 0x00});
    s.Window({0x06});
    s.Window({0xD8, 0x01, 0x00, 0x00});
    // Polls of the status register after the erase: 0x03 has bit 0, busy, and bit 1, write enable
    // latch, set. The read of 0x00 after the loop ends the wait.
    for (int i = 0; i < 3; ++i)
        s.Pause(500).Window({0x05, 0x00}, {0x00, 0x03});
    s.Window({0x05, 0x00}, {0x00, 0x00});
    s.Window({0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
             {0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78});
    s.Window({0xB9});
}

} // namespace

// In these lambdas m true builds the mistake and m false the same session done right.
std::vector<Session> BusMistakes() {
    return {
        {"spi-mode",
         "The firmware drives SPI mode 0 (data changes on the falling edge, where the chip samples)",
         "spi-mode",
         [](Script& s, bool m) {
             Inventories(s);
             // In mode 0 DrawWord puts the next bit out on the falling edge; in mode 1 it does so
             // on the rising edge, half a clock before the chip samples.
             s.Draw().mode = m ? 0 : 1;
         }},
        {"mosi-miso-swapped", "MOSI and MISO probed the wrong way round", "mosi-miso-swapped",
         [](Script& s, bool m) {
             Inventories(s);
             s.Draw().swapDataLines = m;
         }},
        {"clock-enable-swapped", "The clock and chip-select probes named the wrong way round",
         "clock-enable-swapped",
         [](Script& s, bool m) {
             Inventories(s);
             s.Draw().swapClockEnable = m;
         }},
        {"sample-rate", "A 2 MHz SPI clock sampled at 3 MHz", "sample-rate",
         [](Script& s, bool m) {
             Inventories(s);
             // Half a clock lasts 3 / (2 * 2) = 0.75 samples at 3 MHz, so some edges share a
             // sample and cancel. At 24 MHz it lasts 6.
             s.Draw().sampleRate = m ? 3000000 : 24000000;
         }},
        {"no-enable-line", "No chip-select line in the capture", "no-enable-line",
         [](Script& s, bool m) {
             Inventories(s);
             s.Draw().enableLine = !m;
         },
         "--enable none"},
        {"dummy-clock", "One clock pulse after each stand-alone direct command (a TRF7960 port)",
         "dummy-clock",
         [](Script& s, bool m) {
             s.Init();
             Apply(s, Iso15693());
             s.Transmit({0x26, 0x01, 0x00}, true);
             // The extra pulse is drawn before chip select rises, so it belongs to the command's
             // own window.
             s.Pause(300).Irq(0x80).Command(0x0F).ExtraClocks(m ? 1 : 0);
             // 0x1C reports 10 bytes, the size of kInventoryAnswer; the two must change together.
             s.Pause(600).Irq(0x40).Read(0x1C, {10}).Read(0x1F, kInventoryAnswer);
             s.Command(0x0F).ExtraClocks(m ? 1 : 0);
         }},
        {"not-trf7970a", "An SPI flash's traffic on the bus instead of a TRF7970A's", "not-trf7970a",
         [](Script& s, bool m) {
             if (m)
                 Flash(s);
             else
                 Inventories(s);
         }},
    };
}

} // namespace sessions::parts
