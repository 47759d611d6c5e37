/*
 * Follows an exchange of command and answer APDUs and turns each into fields and a summary text.
 * Command parses a command and remembers it; Response takes it back, names the status word and, on
 * success, lets a SELECT set the current file or a READ BINARY add its bytes to what is known of
 * that file. The capability container, once read, tells which file holds the NDEF message, and the
 * message is reported when its bytes are all in. Calls must therefore come in the order of the
 * exchange.
 */
#include "rf/Apdu.h"

#include <algorithm>

#include "rf/ApduTables.h"

namespace rf::apdu {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kCapabilitySize = 15; // CCLEN to the NDEF file control TLV's end
constexpr std::uint8_t kNdefFileControl = 0x04;

// Takes out the spaces between bytes, so that an identifier reads as one word: E1 04 becomes E104.
std::string Hex(const Bytes& bytes) {
    std::string text = HexBytes(bytes);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// High byte first: E1 04 gives 0xE104. There is no range check here, so the caller must know that
// at + 1 lies within the bytes.
std::uint16_t Big16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::string ApplicationText(const Bytes& aid) {
    for (const Application& application : kApplications)
        if (application.aid == aid) return Hex(aid) + " (" + application.name + ")";
    return Hex(aid);
}

std::string FileText(std::uint16_t file, std::uint16_t ndefFile) {
    const std::string id = Hex({static_cast<std::uint8_t>(file >> 8), static_cast<std::uint8_t>(file)});
    if (file == kCapabilityFile) return id + " (capability container)";
    if (file == ndefFile) return id + " (NDEF file)";
    return id;
}

std::string StatusText(std::uint16_t sw) {
    const std::string code = Hex({static_cast<std::uint8_t>(sw >> 8), static_cast<std::uint8_t>(sw)});
    // Exact names come before the ranges below, so 6300 reads "verification failed" and not the
    // general warning for 63XX.
    if (const char* name = StatusName(sw)) return code + " " + name;
    const unsigned sw1 = sw >> 8, sw2 = sw & 0xFF;
    if (sw1 == 0x61) return code + " " + std::to_string(sw2) + " more bytes available";
    if (sw1 == 0x6C) return code + " wrong Le, " + std::to_string(sw2) + " bytes available";
    // The low digit of SW2 is the counter: 63C2 reads "2 tries left". This has to stand before the
    // 63XX warning, which would otherwise take it.
    if (sw1 == 0x63 && (sw2 & 0xF0) == 0xC0)
        return code + " verification failed, " + std::to_string(sw2 & 0x0F) + " tries left";
    if (sw1 == 0x64 || sw1 == 0x65) return code + " execution error";
    if (sw1 == 0x62 || sw1 == 0x63) return code + " warning";
    return code + " error";
}

std::string AccessText(std::uint8_t access) {
    if (access == 0x00) return "granted";
    if (access == 0xFF) return "none";
    return "proprietary " + Hex8(access);
}

} // namespace

std::string Session::Command(const Bytes& apdu, Decoded& out) {
    // Cleared before the length test, so that the answer to a command too short to parse isn't
    // matched with an older one.
    mPending.reset();
    if (apdu.size() < kHeaderSize) {
        AddField(out, "apdu", HexBytes(apdu));
        return "APDU (" + Count(apdu.size(), "byte", "bytes") + ", too short)";
    }
    Pending command{apdu[0], apdu[1], apdu[2], apdu[3], {}};
    AddField(out, "apdu", HexBytes(apdu));
    AddField(out, "cla", Hex8(command.cla));
    // Under the DESFire class its own names go first; a code they lack still gets its ISO name,
    // and one in neither table is shown as a number.
    const char* name = command.cla == kDesfireClass ? FindName(kDesfireCommands, command.ins) : nullptr;
    if (!name) name = FindName(kInstructions, command.ins);
    AddField(out, "ins", WithNote(Hex8(command.ins), name ? name : ""));
    AddField(out, "p1", Hex8(command.p1));
    AddField(out, "p2", Hex8(command.p2));
    // The body: none, Le alone, Lc and data, or Lc, data and Le (short lengths).
    std::optional<unsigned> le;
    // A single byte after the header is Le, with 0 standing for 256, since one byte can't hold
    // that count.
    if (apdu.size() == kHeaderSize + 1) {
        le = apdu[4] == 0 ? 256U : apdu[4];
    } else if (apdu.size() > kHeaderSize + 1) {
        const std::size_t lc = apdu[4];
        // Slice stops at the end of the APDU, so the data may be shorter than Lc announces.
        command.data = Slice(apdu, kHeaderSize + 1, lc);
        AddField(out, "lc", std::to_string(lc));
        AddField(out, "data", HexBytes(command.data));
        // With Lc 2, seven bytes in all mean no Le and an eighth is Le. Nine match neither form
        // and give the note "Lc 2 but 4 bytes follow".
        if (apdu.size() == kHeaderSize + 2 + lc)
            le = apdu.back() == 0 ? 256U : apdu.back();
        else if (apdu.size() != kHeaderSize + 1 + lc)
            AddField(out, "length",
                     "Lc " + std::to_string(lc) + " but " +
                         Count(apdu.size() - kHeaderSize - 1, "byte", "bytes") + " follow");
    }
    if (le) AddField(out, "le", std::to_string(*le));
    std::string text = name ? name : "INS " + Hex8(command.ins);
    out.command = text;
    switch (command.ins) {
    case kSelect:
        if (command.p1 == kSelectByName && !command.data.empty())
            text += " " + ApplicationText(command.data);
        else if ((command.p1 == kSelectById || command.p1 == kSelectEf) && command.data.size() == 2)
            text += " " + FileText(Big16(command.data, 0), mNdefFile);
        break;
    case kReadBinary:
    case kUpdateBinary:
        // P1 and P2 together are the offset: 01 00 reads as 256. With P1's top bit set they hold a
        // short file identifier, so no offset is shown.
        if (!(command.p1 & kShortFileId)) text += " offset " + std::to_string(Big16(apdu, 2));
        if (le && command.ins == kReadBinary) text += ", " + Count(*le, "byte", "bytes");
        if (command.ins == kUpdateBinary) text += ", " + Count(command.data.size(), "byte", "bytes");
        break;
    default:
        break;
    }
    mPending = command;
    return text;
}

std::string Session::Response(const Bytes& apdu, Decoded& out) {
    // Copied, then cleared: a command serves one response, and a second response in a row is read
    // by its status word alone.
    const std::optional<Pending> command = mPending;
    mPending.reset();
    if (apdu.size() < 2) {
        AddField(out, "apdu", HexBytes(apdu));
        return "response APDU (" + Count(apdu.size(), "byte", "bytes") + ", no status word)";
    }
    const std::uint16_t sw = Big16(apdu, apdu.size() - 2);
    const Bytes data = Slice(apdu, 0, apdu.size() - 2);
    if (!data.empty()) AddField(out, "data", HexBytes(data));
    const std::string status = StatusText(sw);
    AddField(out, "sw", status);
    // Only 9000 changes what is known of the files; data that comes with another status is shown
    // but not stored.
    if (command && sw == kSuccess) {
        if (command->ins == kSelect) Selected(*command);
        if (command->ins == kReadBinary) ReadBack(*command, data, out);
    }
    return data.empty() ? status : Count(data.size(), "byte", "bytes") + ", " + status;
}

// Drops the pending command and the file selection, but keeps the file contents, the NDEF file's
// identifier and the record of messages reported.
void Session::Forget() {
    mPending.reset();
    mFile.reset();
}

void Session::Selected(const Pending& command) {
    if (command.p1 == kSelectByName) {
        // Selecting an application leaves no file current until one is selected in it. For the
        // NDEF application the stored contents go too, so that old bytes don't mix with those
        // about to be read.
        mFile.reset();
        if (IsNdefApplication(command.data)) mFiles.clear();
        return;
    }
    if (command.data.size() == 2) mFile = Big16(command.data, 0);
}

void Session::ReadBack(const Pending& command, const Bytes& data, Decoded& out) {
    // Without a current file, or with a short file identifier in P1, the bytes can't be placed in
    // a file at an offset.
    if (!mFile || (command.p1 & kShortFileId)) return;
    ndef::Memory& file = mFiles[*mFile];
    file.Put(static_cast<std::size_t>((command.p1 << 8) | command.p2), data);
    if (*mFile == kCapabilityFile) return ReadCapabilities(out);
    if (*mFile != mNdefFile) return;
    // The file starts with the message's length in two bytes, so 00 10 asks for the 16 bytes from
    // offset 2. Reads may come in pieces; each one tries again until both parts are there.
    const std::optional<Bytes> length = file.Get(0, 2);
    if (!length) return;
    const std::optional<Bytes> message = file.Get(2, Big16(*length, 0));
    if (message && mReported.IsNew(*message)) ndef::AddMessage(out, *message);
}

// CCLEN, mapping version, MLe, MLc, then the NDEF file control TLV.
void Session::ReadCapabilities(Decoded& out) {
    const std::optional<Bytes> cc = mFiles[kCapabilityFile].Get(0, kCapabilitySize);
    if (!cc) return;
    const Bytes& c = *cc;
    // The high digit is the major version and the low one the minor: 0x20 reads "2.0".
    AddField(out, "mapping version", std::to_string(c[2] >> 4) + "." + std::to_string(c[2] & 0x0F));
    AddField(out, "mle", std::to_string(Big16(c, 3)));
    AddField(out, "mlc", std::to_string(Big16(c, 5)));
    // The six value bytes are the file identifier (9 and 10), its largest size (11 and 12) and the
    // read and write access (13 and 14). A shorter TLV or another tag leaves the NDEF file as it
    // was.
    if (c[7] != kNdefFileControl || c[8] < 6) return;
    mNdefFile = Big16(c, 9);
    AddField(out, "ndef file",
             FileText(mNdefFile, mNdefFile) + ", at most " + std::to_string(Big16(c, 11)) + " bytes, read " +
                 AccessText(c[13]) + ", write " + AccessText(c[14]));
}

} // namespace rf::apdu
