// The rules as data: one row each, its id, how bad and how sure, what to
// do and what it rests on, and the function that looks for it. The rows of
// the bus (checked on the capture's lines, not the traffic) come after.
#include <algorithm>

#include "diagnostics/BusRules.h"
#include "diagnostics/RuleChecks.h"
#include "diagnostics/Rules.h"
#include "rf/RfProtocol.h"

namespace diag {

namespace {

using S = Severity;
using C = Certainty;
namespace k = checks;

// E2E threads live under one address; the catalogue's sources name them by number.
#define E2E "TI E2E forum thread "
// These are macros and not constants because neighbouring string literals are joined at compile
// time, and that works with literals alone; the row's source is then one const char* with nothing
// to build or free. This one ends in a space, so a row goes straight on with the section it cites.
// A row that names a second source brings its own "; " between the two.
#define DATASHEET "TRF7970A datasheet (SLOS743M) "
// This name has no space at its end, because some rows go on with a comma. A row that adds a
// function name starts its own text with a space: LINUX " trf7970a_transmit" gives "Linux
// drivers/nfc/trf7970a.c trf7970a_transmit", and without that space file and function would run
// together.
#define LINUX "Linux drivers/nfc/trf7970a.c"
// Ends without a space too, so it can close a source, as in tx-without-command, or be followed by
// a function name that brings its own space, as in iso-control-unset.
#define TI_FIRMWARE "TI reader firmware (TRF7970ABP, trf79xxa.c)"

// Rows are filled by position, so a field added in the middle of Rule shifts each of them. The
// order is kept by hand, Blocker rows first, then Major, then Minor; nothing here sorts them. An
// id has to be unique here and among the bus rows, since FindRule stops at the first match. The
// certainty is the rule's default, which a single Occurrence can override with its own. The vector
// is built during static initialization, so a static initializer in another source file must not
// count on it being filled yet.
const std::vector<Rule> kTraffic = {
    {"rf-field-off", S::Blocker, C::Certain,
     "Set bit 5 of Chip Status Control before transmitting (write 0x00 = 0x20 for a 3 V supply, 0x21 for 5 "
     "V), "
     "and wait the guard time before the first request.",
     DATASHEET "chip status control register (B5 rf_on); " E2E "378512; " LINUX " trf7970a_switch_rf_on",
     k::RfFieldOff},
    {"iso-control-unset", S::Blocker, C::Certain,
     "Write ISO Control for the protocol before transmitting: 0x02 for ISO15693, 0x88 for ISO14443A, 0x0C "
     "for "
     "ISO14443B, 0x1A for FeliCa.",
     E2E "139347, 1560003, 1243260 (0x21 after reset); " TI_FIRMWARE " TRF79xxA_setupInitiator",
     k::IsoControlUnset},
    {"tx-length-format", S::Blocker, C::Certain,
     "Write TX length as 1D = count >> 4 and 1E = (count & 0x0F) << 4 (bit 0 and bits 3-1 only for a broken "
     "last byte), in one continuous write 0x3D after the transmit command.",
     DATASHEET "data transmission from MCU to TRF7970A; " LINUX " trf7970a_transmit", k::TxLengthFormat},
    {"tx-length-missing", S::Blocker, C::Certain,
     "Write TX length (1D, 1E) for every frame: send 8F, 90/91, then 3D with the two length bytes and the "
     "data.",
     DATASHEET "TX length byte registers (reset at TX EOF); " E2E "352338", k::TxLengthMissing},
    {"tx-length-late", S::Blocker, C::Certain,
     "Write TX length before the first FIFO byte: the transmit command, 1D and 1E, then the data, in one "
     "window.",
     DATASHEET
     "data transmission from MCU to TRF7970A (\"Data transmission begins automatically after the first "
     "byte is written into the FIFO\")",
     k::TxLengthLate},
    {"tx-without-command", S::Blocker, C::Certain,
     "Send the transmit command (0x90 or 0x91) before loading the FIFO: 8F 91 3D length length data.",
     DATASHEET "data transmission and delayed transmission; " LINUX ", " TI_FIRMWARE, k::TxWithoutCommand},
    {"reset-after-transmit-command", S::Blocker, C::Likely,
     "Send Reset FIFO (0x8F) before the transmit command, not between it and the data.",
     DATASHEET "delayed transmission (\"The transmission command must be sent first, followed by the "
               "transmission length bytes, and FIFO data\")",
     k::ResetAfterTransmitCommand},
    {"short-frame-bits", S::Blocker, C::Certain,
     "Send REQA and WUPA as 7 bits: 8F 90 3D 00 0F 26 (TX length 1E = 0x0F: no whole byte, 7 bits in a "
     "broken one).",
     "ISO/IEC 14443-3 short frame; TI ISO14443A example code (REQA 8F 90 3D 00 0F 26)", k::ShortFrameBits},
    {"tx-crc", S::Blocker, C::Certain,
     "Send REQA, WUPA and anticollision frames with 0x90 (no CRC) and SELECT and later frames with 0x91 (the "
     "chip "
     "appends the CRC).",
     DATASHEET "command codes 0x10/0x11; " LINUX " framing table; TI ISO14443A example code", k::TxCrc},
    {"rx-crc", S::Blocker, C::Certain,
     "Set ISO Control bit 7 (no RX CRC) for REQA and anticollision (0x88 for ISO14443A at 106 kbps), and "
     "clear "
     "it before SELECT (0x08).",
     DATASHEET "ISO Control B7 rx_crc_n and IRQ status B4; " LINUX " framing table; hydrafw hydranfc.c",
     k::RxCrc},
    {"iso15693-rate-flags", S::Blocker, C::Likely,
     "Make ISO Control follow the request flags: 0x00 low rate one subcarrier, 0x02 high rate one "
     "subcarrier, "
     "0x04 and 0x06 with two subcarriers.",
     LINUX " trf7970a_per_cmd_config; " DATASHEET "ISO Control table", k::Iso15693RateFlags},
    {"modulator-27mhz", S::Blocker, C::Likely,
     "Write Modulator and SYS_CLK control (0x09) with bit 7 clear on boards with a 13.56 MHz crystal (0x01 "
     "for "
     "ISO14443A and ISO15693, 0x00 for ISO14443B and FeliCa). A board with a 27.12 MHz crystal is right as "
     "it is.",
     E2E "378512 (\"the default value which has the 27MHZ bit set\"), 181741", k::Modulator27MHz},
    {"command-bit-missing", S::Blocker, C::Certain,
     "Set bit 7 of direct-command bytes: 0x8F Reset FIFO, 0x83 Software Initialization, 0x90/0x91 transmit.",
     DATASHEET "command codes (\"the most-significant bit (MSB) must be set to 1\")", k::CommandBitMissing},
    {"cs-split-read", S::Blocker, C::Certain,
     "Keep chip select low for the address and its data: one SPI transfer per access (check the HAL does not "
     "toggle SS per byte).",
     DATASHEET "SPI (\"Communication is terminated when the Slave Select signal goes high\"); SLOA140B 1.1",
     k::SplitRead},
    {"cs-split-write", S::Blocker, C::Certain,
     "Keep chip select low for the address and its data: one SPI transfer per access.",
     DATASHEET "SPI (\"Communication is terminated when the Slave Select signal goes high\"); SLOA140B 1.1",
     k::SplitWrite},
    {"reset-value", S::Blocker, C::Certain,
     "Check the SPI link: chip select and EN, MISO wiring, the I/O pins strapped for SPI, SPI mode 1 (CPOL = "
     "0, "
     "CPHA = 1) and a clock of 2 MHz or less.",
     E2E "1328436, 1560003 (register dump after reset); hydrafw trf797x.c (init loop until 0x09 reads 0x91)",
     k::ResetValue},
    {"readback-mismatch", S::Blocker, C::Certain,
     "Check the SPI link (mode 1, clock speed, signal integrity): a register does not read back what was "
     "written.",
     E2E "156202, 898472, 1560003", k::ReadBackMismatch},
    {"readback-unstable", S::Blocker, C::Certain,
     "Check the SPI link (mode 1, clock speed, signal integrity): the same register reads differently.",
     E2E "898472, 1037909, 70776", k::ReadBackUnstable},
    {"init-retry", S::Blocker, C::Certain,
     "The chip never shows 0x91 in register 0x09 after Software Initialization: check power, EN and the "
     "SPI wiring and mode.",
     "hydrafw trf797x.c and NFCLink trf79x0.c (retry until 0x09 reads 0x91)", k::InitRetry},
    {"miso-dead", S::Blocker, C::Certain,
     "MISO gives 0x00 or 0xFF for registers that hold other values: check chip select, MISO wiring, the "
     "chip's "
     "supply and EN, and the I/O strapping for SPI.",
     E2E "1328436 (\"all of the registers are all 0x00\"), China 758174", k::MisoDead},
    {"irq-c0", S::Major, C::Certain,
     "Service the TX-end interrupt (0x80) sooner and send Reset FIFO (0x8F) on it, before the answer starts.",
     "SLOA246B \"What does an IRQ status of 0xC0 mean?\"; " E2E "70173", k::IrqC0},
    {"irq-no-reset-after-tx", S::Major, C::Likely,
     "Send Reset FIFO (0x8F) when the IRQ status shows the end of TX (0x80), before waiting for the answer.",
     "SLOA246B; " LINUX ", " TI_FIRMWARE " and hydrafw all reset the FIFO on a TX-only status",
     k::IrqNoResetAfterTx},
    {"irq-not-cleared", S::Major, C::Likely,
     "Read the IRQ status as a continuous read of 0x0C with two bytes (0x6C 00 00), so the chip gets the "
     "clock "
     "that clears it.",
     DATASHEET "IRQ status register (\"dummy read is required in SPI mode\"); SLOA140B 1.2; " LINUX
               " erratum",
     k::IrqNotCleared},
    {"irq-write", S::Major, C::Certain,
     "Clear the IRQ status by reading it (0x6C 00 00); it cannot be written.",
     DATASHEET "register overview (0x0C read-only)", k::IrqWrite},
    {"fifo-read-past-count", S::Major, C::Certain,
     "Read exactly as many bytes as FIFO status (0x1C) gives, masked with 0x7F: on the TRF7970A it is the "
     "count "
     "itself, not the TRF7960's N - 1.",
     DATASHEET "FIFO operation; TRF7960A datasheet (FIFO status \"N - 1\")", k::FifoReadPastCount},
    {"fifo-bytes-dropped", S::Major, C::Likely,
     "Read every byte FIFO status gives before Reset FIFO, or read the FIFO again before the reset.",
     DATASHEET "FIFO operation; TRF7964A reception (read FIFO status after each FIFO or RX interrupt)",
     k::FifoBytesDropped},
    {"fifo-overflow", S::Major, C::Certain,
     "Drain the FIFO on the FIFO-level interrupt (IRQ 0x60) during long answers, and load at most 127 bytes "
     "at "
     "once when sending (refill on IRQ 0xA0).",
     DATASHEET "FIFO (127 bytes); TRF7964A FIFO status B7 Foverflow; " LINUX " long frames", k::FifoOverflow},
    {"no-reset-before-tx", S::Major, C::Likely, "Send Reset FIFO (0x8F) before every transmit: 8F 91 3D ...",
     DATASHEET "data transmission (\"the FIFO should always be cleared with a reset command (0x0F)\")",
     k::NoResetBeforeTx},
    {"tx-broken-byte", S::Major, C::Likely,
     "Leave bit 0 of TX length byte 2 clear outside ISO14443A: other protocols send whole bytes.",
     DATASHEET "TX length byte 2; " LINUX " trf7970a_transmit", k::TxBrokenByte},
    {"eof-outside-iso15693", S::Major, C::Likely, "Send 0x94 (EOF, next time slot) in ISO15693 only.",
     DATASHEET "command codes (0x14 \"Used for ISO/IEC 15693 only\")", k::EofOutsideIso15693},
    {"iso15693-slots-eof", S::Major, C::Likely,
     "After a 16-slot inventory, send Reset FIFO and 0x94 for each of the 15 slots after the first.",
     DATASHEET "command 0x14; TI iso15693.c 16-slot flow", k::Iso15693SlotsEof},
    {"iso15693-no-response-irq", S::Major, C::Likely,
     "Set bit 0 of register 0x0D (the no-response interrupt) for 16-slot inventories, so empty slots end.",
     "TI iso15693.c (0x0D bit 0 set for 16 slots)", k::Iso15693NoResponseIrq},
    {"iso15693-option-eof", S::Major, C::Likely,
     "After a write or lock with the option flag, wait about 20 ms, send Reset FIFO and 0x94 to get the "
     "answer.",
     LINUX " (TRF7970A_WAIT_TO_ISSUE_ISO15693_EOF, 20 ms); NFCLink (13 ms)", k::Iso15693OptionEof},
    {"modulation-depth", S::Major, C::Likely,
     "Write 0x09 after ISO Control with the protocol's depth: OOK 100% (0x01) for ISO14443A, ASK 10% (0x00) "
     "for "
     "ISO14443B and FeliCa.",
     LINUX " (OOK for NFC-A and ISO15693, ASK 10% for B and F); " TI_FIRMWARE " setupInitiator",
     k::ModulationDepth},
    {"nfc-target-level", S::Major, C::Likely,
     "Write 0x00 to NFC Target Detection Level (0x18) in reader mode.",
     LINUX " trf7970a_init (\"Must clear NFC Target Detection Level reg due to erratum\"); " TI_FIRMWARE,
     k::NfcTargetLevel},
    {"anticoll-framing", S::Major, C::Likely,
     "Clear bit 1 of special function register 0x10 during anticollision; set it only once the UID is "
     "complete.",
     "TI ISO14443A example code (0x10 = 0x00 for anticollision, 0x02 after)", k::AnticollFraming},
    {"anticoll-length", S::Major, C::Certain,
     "Set TX length from the NVB: 1D = 0, 1E = (NVB & 0xF0) | ((NVB & 7) << 1 | 1 when bits are left).",
     "TI ISO14443A example code (NVB handling)", k::AnticollLength},
    {"anticoll-nvb", S::Major, C::Certain,
     "Count SEL and NVB in the NVB (0x20 for two bytes): after a collision at position p, send NVB = p.",
     TI_FIRMWARE " TRF79xxA_processIRQ (collision bytes = (pos >> 4) - 2); E2E archive article882",
     k::AnticollNvb},
    {"collision-position-lost", S::Major, C::Likely,
     "Read the collision position (0x0E, and 0x0D bits 7-6) before Reset FIFO, which clears it.",
     "TRF7963A manual p.39 (Reset FIFO clears 0x0E)", k::CollisionPositionLost},
    {"t2t-4bit", S::Major, C::Likely,
     "Set bit 2 of 0x10 (4-bit receive) for Type 2 Tag WRITE and clear it again before READ.",
     LINUX " trf7970a_per_cmd_config (\"Leaving that bit for a read command messes up the data returned\")",
     k::Type2FourBit},
    {"rf-collision-avoidance", S::Major, C::Certain,
     "Use Test external RF (0x99) and read RSSI (0x0F) to look for another field instead.",
     DATASHEET "command codes (0x04-0x06 \"Does not function as expected. See the TRF7970A Errata\")",
     k::CollisionAvoidance},
    {"rssi-all-ones", S::Major, C::Likely,
     "Check MISO and the SPI mode: a driver that sees 0xFF in 0x0F believes another field is present.",
     E2E "1039347 (RSSI reads 0xFF; Linux returns -EBUSY)", k::RssiAllOnes},
    {"preset-overwrite", S::Minor, C::Likely,
     "Write the protocol sub-settings (0x02-0x0A) after ISO Control: writing ISO Control restores their "
     "presets.",
     DATASHEET "register preset (TRF7964A text); RX wait time register (\"preset at every write to ISO "
               "Control\")",
     k::PresetOverwrite},
    {"guard-time", S::Minor, C::Likely,
     "Wait after switching the field on before the first request: 5 ms for ISO14443A and B, 20 ms for "
     "FeliCa, "
     "1 ms for ISO15693.",
     LINUX " guard times; hydrafw (\"wait at least 5ms\"); TI iso15693.c", k::GuardTime},
    {"irq-single-read", S::Minor, C::Hint,
     "Read the IRQ status as 0x6C 00 00 (two bytes) so the chip gets its extra clock; TI's own 2016 firmware "
     "reads one byte and works, so this alone is no fault.",
     DATASHEET "IRQ status register; SLOA140B 1.2; " LINUX " irq-status-read-quirk", k::IrqSingleRead},
    {"irq-consumed-by-dump", S::Minor, C::Hint,
     "Leave 0x0C out of register dumps while an exchange is under way: reading it clears the interrupt.",
     DATASHEET "IRQ status (\"automatically reset at the end of a read phase\")", k::IrqConsumedByDump},
    {"fifo-read-unsized", S::Minor, C::Hint,
     "Read FIFO status (0x1C) after the RX interrupt and read that many bytes.",
     "TRF7964A reception (\"the MCU must read the FIFO Status register\")", k::FifoReadUnsized},
    {"rx-crc-select", S::Minor, C::Hint,
     "Clear ISO Control bit 7 before SELECT (0x08), or take SAK and its two CRC bytes from the FIFO.",
     "hydrafw hydranfc.c (0x08 before SELECT); " LINUX " (T2T runs with no RX CRC on purpose)",
     k::RxCrcSelect},
    {"modulator-preset", S::Minor, C::Hint, "Write 0x09 after every ISO Control write, as Linux and TI do.",
     "SLOA140B 1.4 (re-initialize 0x09 with each request); E2E 181741", k::ModulatorPreset},
    {"nfc-target-level-unset", S::Minor, C::Hint,
     "Write 0x18 = 0x00 after Software Initialization (hydrafw does without and works, hence a hint).",
     LINUX " trf7970a_init; " TI_FIRMWARE "; SLOZ011 errata", k::NfcTargetLevelUnset},
    {"soft-init-settle", S::Minor, C::Hint,
     "Send Idle (0x80) after Software Initialization (0x83) and wait 1 ms before configuring the chip.",
     E2E "1037909 (start-up steps); " LINUX " trf7970a_init; " TI_FIRMWARE " TRF79xxA_initialSettings",
     k::SoftInitSettle},
    {"supply-5v", S::Minor, C::Hint,
     "Chip Status Control bit 0 selects a 5 V supply: right only where VIN is 5 V; use 0x20 on 3.3 V boards.",
     "TRF7964A chip status control B0 vrs5_3; " LINUX " (VRS5_3 only above 4 V); " E2E "1172310",
     k::Supply5V},
    {"command-dummy-byte", S::Minor, C::Hint,
     "Leave out the dummy clocks after direct commands: the TRF7970A does not need the TRF7960's workaround.",
     "SLOA140B 1.3; SLOA248B 4.1 (the SLOA140 workarounds are for the TRF7960A only)", k::ByteAfterCommand},
};

} // namespace

// Hands out the table itself and not a copy, so a pointer to a row stays good as long as the table
// does. The bus rows are not in it: code that needs both kinds has to ask BusRules() as well, as
// FindRule does.
const std::vector<Rule>& TrafficRules() { return kTraffic; }

// Searches both tables from the front, the traffic rows before the bus rows, so an id used in both
// would give the traffic rule. The match is exact and case counts. The pointer belongs to the
// table: the caller must not delete it, and has to test it for null before use.
const Rule* FindRule(const std::string& id) {
    // The list holds pointers because an initializer list cannot hold references, and copying the
    // tables would leave the returned pointer aimed at a temporary. Taking the address of
    // BusRules() needs it to return a const reference to a vector that outlives the call. Both
    // addresses are taken before the loop starts, so BusRules() runs even when the id is a traffic
    // rule's.
    for (const std::vector<Rule>* table : {&kTraffic, &BusRules()}) {
        // A linear search is enough for a table of this size. The comparison is between a
        // std::string and a const char*, so it compares the characters and not the addresses, and
        // each row needs a non-null id.
        const auto found =
            std::find_if(table->begin(), table->end(), [&](const Rule& r) { return id == r.id; });
        // Turns the iterator into a plain pointer to the row. It stays valid after the return
        // because the vector lives outside this function; the traffic table is also const, so no
        // later insertion can move its rows.
        if (found != table->end()) return &*found;
    }
    // Reached when neither table has the id, for instance after a rule was renamed while a caller
    // still uses the old name. That is an ordinary result here, not an error that is thrown or
    // logged.
    return nullptr;
}

// Evidence is filled by position: index, sample, text, the same order as in At() for a Mark. The
// first two are both numbers, so swapping them may well compile unnoticed. The sample is where the
// transaction starts, not where it ends, so evidence points at its beginning.
Evidence Of(const trf::Transaction& t) { return {t.index, t.startSample, t.summary}; }

// The index comes from the caller, which knows the frame's place in the run; AtTransmit passes the
// step's frameIndex. The text is composed here by FrameText, where a transaction brings its
// summary ready made.
Evidence Of(const trf::RfFrame& frame, U64 index) { return {index, frame.startSample, FrameText(frame)}; }

// Builds the text from left to right: direction, bytes, bits of a broken last byte, summary. Each
// optional part brings its own leading space, so leaving one out leaves no double or trailing
// blank. A sent 0x52 with lastBits 7 and the summary "WUPA" becomes "→ 52 (7 bits) WUPA". Rules
// also put this text inside their messages, as GuardTime does, so a change of format shows there
// too.
std::string FrameText(const trf::RfFrame& frame) {
    // Whatever is not Tx gets the left arrow, so a further direction value would read as received.
    // The arrows lie outside ASCII and take several bytes in UTF-8, so the length of the text is
    // not its width on screen.
    std::string text = frame.direction == rf::Direction::Tx ? "\u2192 " : "\u2190 ";
    // A frame without bytes is a valid input, such as a wait for an answer that did not come, and
    // needs a visible placeholder so that the arrow does not stand alone.
    text += frame.bytes.empty() ? std::string("(none)") : rf::HexBytes(frame.bytes);
    // lastBits counts the bits of the last byte and not of the whole frame: three bytes with
    // lastBits 4 are 20 bits on the air, yet the text says "(4 bits)". A value of 8 means a whole
    // byte and is not mentioned. The test for bytes keeps a frame that has no last byte from
    // showing a bit count after "(none)".
    if (frame.lastBits != 8 && !frame.bytes.empty()) text += " (" + std::to_string(frame.lastBits) + " bits)";
    // The summary goes last, after the raw bytes, and also follows "(none)", where it is what
    // tells the reader why there are no bytes.
    if (!frame.summary.empty()) text += " " + frame.summary;
    return text;
}

} // namespace diag
