// Sessions of frames loaded and sent the wrong way, and of interrupts and
// the FIFO handled wrong, each in an ISO15693 inventory.
#include "sessions/Parts.h"

namespace sessions::parts {

namespace {

// Start-up comes first because Software Initialization puts the registers back to their defaults
// and would undo a setup made before it.
void Ready(Script& s) {
    s.Init();
    Apply(s, Iso15693());
}

// The raw windows below spell out these three bytes and their TX length 0x00 0x30, so a change
// here has to be made there too.
const Bytes kInventory = {0x26, 0x01, 0x00};

// The chip gave up on a frame it never sent whole: the firmware's wait ends.
void TimeOut(Script& s) { s.Pause(2000).Irq(0x00).Command(0x0F); }

// The answer's interrupts and FIFO as drivers read them, from the RX interrupt on.
void ReadAnswer(Script& s, const Bytes& bytes, std::size_t read) {
    // FIFO status gives the full size whatever `read` is; a mismatch between the two is how a
    // caller stages reading too much or too little.
    s.Read(0x1C, {static_cast<U8>(bytes.size())});
    // The min keeps the copy inside `bytes`, and the resize fills what is read beyond them with
    // 0x00.
    Bytes got(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(read, bytes.size())));
    got.resize(read, 0x00);
    s.Read(0x1F, got);
    s.Command(0x0F);
}

// An inventory, or in its place a window the chip makes nothing of, which
// the firmware waits for in vain.
void InventoryOr(Script& s, bool mistake, Bytes window) {
    Ready(s);
    if (!mistake) return Inventory(s);
    // A raw window, because Transmit would put the commands and the TX length right by itself.
    s.Window(std::move(window));
    TimeOut(s);
}

} // namespace

std::vector<Session> TransmitMistakes() {
    return {
        {"tx-length-format", "TX length written as a plain byte count (1D=0x03 1E=0x00 for 3 bytes)",
         "tx-length-format",
         [](Script& s, bool m) {
             // In the chip's layout 0x03 0x00 means 0x03 << 4 = 48 whole bytes, while three
             // follow; the right pair is 0x00 0x30.
             InventoryOr(s, m, {0x8F, 0x91, 0x3D, 0x03, 0x00, 0x26, 0x01, 0x00});
         }},
        {"tx-length-missing", "A second inventory sent without writing TX length again", "tx-length-missing",
         [](Script& s, bool m) {
             Ready(s);
             Inventory(s);
             if (!m) return Inventory(s);
             // 0x3F is a continuous write straight to the FIFO (0x1F | 0x20), so 0x1D and 0x1E are
             // not touched in this window.
             s.Window({0x8F, 0x91, 0x3F, 0x26, 0x01, 0x00});
             TimeOut(s);
         }},
        {"tx-length-late", "The frame's bytes loaded before TX length", "tx-length-late",
         [](Script& s, bool m) {
             Ready(s);
             if (!m) return Inventory(s);
             // The length is the right one, 0x00 0x30, but it goes out in a window of its own
             // after the FIFO has been loaded.
             s.Window({0x8F, 0x91}).Window({0x3F, 0x26, 0x01, 0x00}).Write(0x1D, {0x00, 0x30});
             // Here the end of TX is still reported, and only the answer fails to come.
             s.Pause(300).Irq(0x80).Command(0x0F);
             TimeOut(s);
         }},
        {"tx-broken-byte", "An ISO15693 frame whose TX length marks a broken last byte (1E=0x21)",
         "tx-broken-byte",
         [](Script& s, bool m) {
             Ready(s);
             // 0x21 counts 2 whole bytes and sets the broken-byte bit with a bit count of 0; 0x30
             // counts 3 whole ones. The answer is the same either way, so the length byte is the
             // only difference.
             s.Window({0x8F, 0x91, 0x3D, 0x00, U8(m ? 0x21 : 0x30), 0x26, 0x01, 0x00});
             s.Answer(kInventoryAnswer);
         }},
        {"tx-without-command", "The FIFO loaded with no transmit command after Reset FIFO",
         "tx-without-command",
         [](Script& s, bool m) {
             // The usual window with 0x91 left out between Reset FIFO and the TX length.
             InventoryOr(s, m, {0x8F, 0x3D, 0x00, 0x30, 0x26, 0x01, 0x00});
         }},
        {"reset-after-transmit-command", "Reset FIFO sent after the transmit command, before its data",
         "reset-after-transmit-command",
         [](Script& s, bool m) {
             // The same bytes as a correct window with the first two swapped.
             InventoryOr(s, m, {0x91, 0x8F, 0x3D, 0x00, 0x30, 0x26, 0x01, 0x00});
         }},
        {"no-reset-before-tx", "The next inventory sent with the last answer still in the FIFO",
         "no-reset-before-tx",
         [](Script& s, bool m) {
             Ready(s);
             s.Transmit(kInventory, true);
             // Written out instead of calling Answer, which ends in a Reset FIFO that the mistake
             // must leave out.
             s.Pause(300).Irq(0x80).Command(0x0F).Pause(600).Irq(0x40);
             s.Read(0x1C, {10}).Read(0x1F, kInventoryAnswer);
             if (!m) s.Command(0x0F);
             // The reset has to be missing here as well as after the read, since either one would
             // empty the FIFO; Transmit cannot be used because its window starts with 0x8F.
             s.Window(m ? Bytes{0x91, 0x3D, 0x00, 0x30, 0x26, 0x01, 0x00}
                        : Bytes{0x8F, 0x91, 0x3D, 0x00, 0x30, 0x26, 0x01, 0x00});
             s.Answer(kInventoryAnswer);
         }},
        {"irq-c0", "The TX-end interrupt read late: IRQ status 0xC0 (end of TX and RX start)", "irq-c0",
         [](Script& s, bool m) {
             Ready(s);
             if (!m) return Inventory(s);
             s.Transmit(kInventory, true);
             // 900 us is the 300 to the end of TX and the 600 to the answer in one wait, so both
             // flags are up together: 0x80 | 0x40 = 0xC0.
             s.Pause(900).Irq(0xC0);
             ReadAnswer(s, kInventoryAnswer, kInventoryAnswer.size());
         }},
        {"irq-no-reset-after-tx", "No Reset FIFO between the end of TX and the answer",
         "irq-no-reset-after-tx",
         [](Script& s, bool m) {
             Ready(s);
             if (!m) return Inventory(s);
             s.Transmit(kInventory, true);
             // Both interrupts are read separately and on time; only the Command(0x0F) that Answer
             // puts between them is absent.
             s.Pause(300).Irq(0x80).Pause(600).Irq(0x40);
             ReadAnswer(s, kInventoryAnswer, kInventoryAnswer.size());
         }},
        {"irq-not-cleared", "IRQ status read as one byte and read again unchanged: it was not cleared",
         "irq-not-cleared",
         [](Script& s, bool m) {
             Ready(s);
             s.Transmit(kInventory, true);
             s.Pause(300).IrqSingle(0x80);
             // Both variants read the status as one byte, so the repeated 0x80 is all that sets
             // them apart.
             if (m) s.Pause(100).IrqSingle(0x80);
             s.Command(0x0F).Pause(600).IrqSingle(0x40);
             ReadAnswer(s, kInventoryAnswer, kInventoryAnswer.size());
         }},
        {"irq-single-read", "IRQ status read as a single byte, without the extra clock", "irq-single-read",
         [](Script& s, bool m) {
             Ready(s);
             if (!m) return Inventory(s);
             s.Transmit(kInventory, true);
             // Each status read is 0x4C and one byte, with no ExtraClocks call after it, where Irq
             // would send 0x6C and read the mask too.
             s.Pause(300).IrqSingle(0x80).Command(0x0F).Pause(600).IrqSingle(0x40);
             ReadAnswer(s, kInventoryAnswer, kInventoryAnswer.size());
         }},
        {"irq-write", "IRQ status written to clear it (it is read-only)", "irq-write",
         [](Script& s, bool m) {
             Ready(s);
             Inventory(s);
             // The write follows a complete inventory, so the exchange itself is the same in both
             // variants.
             if (m) s.Write(0x0C, {0x00});
         }},
        {"irq-consumed-by-dump", "A register dump over the IRQ status while the answer is awaited",
         "irq-consumed-by-dump",
         [](Script& s, bool m) {
             Ready(s);
             s.Transmit(kInventory, true);
             // The dump reads 16 registers from 0x00 on, so its thirteenth value is register 0x0C:
             // the 0x80 of the end of TX turns up there, in place of the status read that the
             // correct variant makes.
             if (m)
                 s.Pause(300).Read(0x00, {0x20, 0x02, 0x00, 0x00, 0xC1, 0xC1, 0x00, 0x14, 0x1F, 0x01, 0x10,
                                          0x01, 0x80, 0x3E, 0x00, 0x40});
             else
                 s.Pause(300).Irq(0x80);
             s.Command(0x0F).Pause(600).Irq(0x40);
             ReadAnswer(s, kInventoryAnswer, kInventoryAnswer.size());
         }},
        {"fifo-read-past-count",
         "One byte more read from the FIFO than FIFO status gives (the TRF7960's N-1)",
         "fifo-read-past-count",
         [](Script& s, bool m) {
             Ready(s);
             s.Transmit(kInventory, true);
             s.Pause(300).Irq(0x80).Command(0x0F).Pause(600).Irq(0x40);
             // FIFO status still gives the true count; the extra byte comes back as 0x00.
             ReadAnswer(s, kInventoryAnswer, kInventoryAnswer.size() + (m ? 1 : 0));
         }},
        {"fifo-bytes-dropped", "Two bytes of the answer left in the FIFO at Reset FIFO", "fifo-bytes-dropped",
         [](Script& s, bool m) {
             Ready(s);
             s.Transmit(kInventory, true);
             s.Pause(300).Irq(0x80).Command(0x0F).Pause(600).Irq(0x40);
             // The last two bytes are not read, and the Reset FIFO that ends ReadAnswer discards
             // them.
             ReadAnswer(s, kInventoryAnswer, kInventoryAnswer.size() - (m ? 2 : 0));
         }},
        {"fifo-overflow", "FIFO status with its overflow bit set", "fifo-overflow",
         [](Script& s, bool m) {
             Ready(s);
             s.Transmit(kInventory, true);
             s.Pause(300).Irq(0x80).Command(0x0F).Pause(600).Irq(0x40);
             // 0x8A is the count 0x0A with bit 7 set, so the same bytes are read in both variants.
             // ReadAnswer would not do, as it makes the status from the size alone.
             s.Read(0x1C, {U8(m ? 0x8A : 0x0A)}).Read(0x1F, kInventoryAnswer).Command(0x0F);
         }},
        {"fifo-read-unsized", "The FIFO read after RX without reading FIFO status first", "fifo-read-unsized",
         [](Script& s, bool m) {
             Ready(s);
             s.Transmit(kInventory, true);
             s.Pause(300).Irq(0x80).Command(0x0F).Pause(600).Irq(0x40);
             // The count is a literal 10 here, so it has to follow any change in the size of
             // kInventoryAnswer.
             if (!m) s.Read(0x1C, {10});
             s.Read(0x1F, kInventoryAnswer).Command(0x0F);
         }},
    };
}

} // namespace sessions::parts
