/*
 * Turns the chip settings known at a transmit into one line of text and answers simple questions
 * about them. Describe joins the texts of the file-local helpers, which keep a register without a
 * value distinct from one holding zero. Nothing here changes the state, so the calls need no
 * order.
 */
#include "diagnostics/TransmitState.h"

#include <cstdio>
#include <vector>

#include "diagnostics/ChipFacts.h"
#include "trf7970a/Trf7970aTables.h"

namespace diag {

namespace {

std::string Hex(U8 value) {
    char text[8];
    // A U8 needs at most two digits, so the text and its terminator take 5 of the 8 bytes: 10
    // gives 0x0A.
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string Micros(double us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g \u00b5s", us);
    return text;
}

std::string ChipStatusText(const std::optional<U8>& value) {
    if (!value) return "RF field unknown (Chip Status Control not seen)";
    const U8 v = *value;
    if ((v & chip::kRfOn) == 0) return "RF field off (Chip Status Control " + Hex(v) + ")";
    return std::string("RF on (") + ((v & chip::kHalfPower) != 0 ? "half" : "full") + " power, " +
           ((v & chip::kFiveVolts) != 0 ? "5 V" : "3 V") + ")";
}

std::string IsoControlText(const TransmitState& s) {
    if (!s.isoControl) return "ISO Control unknown";
    const U8 v = *s.isoControl;
    std::string text = "ISO Control " + Hex(v) + (s.isoControlAssumed ? " (assumed)" : "") + ": ";
    // The text ends here in this mode, without the register field or the RX CRC setting.
    if ((v & chip::kNfcMode) != 0) return text + "NFC or card emulation mode";
    const std::vector<std::string> fields = RegisterFieldTexts(0x01, v);
    text += fields.empty() ? std::string("?") : fields.front();
    text += (v & chip::kNoRxCrc) != 0 ? ", no RX CRC" : ", RX CRC checked";
    return text;
}

std::string ModulatorText(const SettingSeen& m) {
    // A preset whose value is known falls through and reads like a written one, without the note
    // TimerText adds.
    if (m.preset && !m.value) return "modulator as ISO Control preset it";
    if (!m.value) return "modulator unknown";
    const U8 v = *m.value;
    const std::vector<std::string> fields = RegisterFieldTexts(0x09, v);
    std::string text = "modulator " + Hex(v) + ": " + (fields.empty() ? std::string("?") : fields.front());
    text += (v & chip::kCrystal27) != 0 ? ", 27.12 MHz crystal" : ", 13.56 MHz crystal";
    return text;
}

std::string TimerText(const char* name, const SettingSeen& t, double step) {
    std::string text = name;
    if (!t.value) return text + (t.preset ? " preset" : " unknown");
    // The step is in microseconds per count: value 3 with step 10 gives 30.
    return text + " " + Micros(*t.value * step) + (t.preset ? " (preset)" : "");
}

} // namespace

bool TransmitState::operator==(const TransmitState& o) const {
    // Two unknown values compare equal, but unknown differs from a known zero.
    return chipStatus == o.chipStatus && isoControl == o.isoControl &&
           isoControlAssumed == o.isoControlAssumed && modulator == o.modulator &&
           noResponseWait == o.noResponseWait && rxWait == o.rxWait;
}

// Check for a value before using the result: an optional holding false still tests true.
std::optional<bool> TransmitState::RfOn() const {
    if (!chipStatus) return std::nullopt;
    return (*chipStatus & chip::kRfOn) != 0;
}

// An unknown ISO Control also gives false.
bool TransmitState::ReaderMode() const { return isoControl && (*isoControl & chip::kNfcMode) == 0; }

std::string Describe(const TransmitState& s) {
    return ChipStatusText(s.chipStatus) + "; " + IsoControlText(s) + "; " + ModulatorText(s.modulator) +
           "; " + TimerText("RX wait", s.rxWait, chip::kRxWaitStepUs) + ", " +
           TimerText("no response after", s.noResponseWait, chip::kNoResponseStepUs);
}

} // namespace diag
