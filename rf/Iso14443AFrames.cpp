#include "rf/Iso14443AFrames.h"

#include "rf/Iso14443ATables.h"
#include "rf/IsoDep.h"

namespace rf::iso14443a {
namespace {

std::string Level(unsigned level) { return "CL" + std::to_string(level); }

// XORs the first 4 bytes only, so it can be given the UID with its BCC still attached. For 04 A2
// 3B 1C the result is 0x81.
std::uint8_t Bcc(const Bytes& uid) {
    std::uint8_t bcc = 0;
    for (std::size_t i = 0; i < kUidClSize && i < uid.size(); ++i)
        bcc = static_cast<std::uint8_t>(bcc ^ uid[i]);
    return bcc;
}

// Exactly one of the 5 bits should be set: 0x04 gives "bit 2", while 0x03 matches no single bit
// and is reported as invalid.
std::string AnticollisionBitsText(unsigned bits) {
    if (bits == 0) return "none (proprietary anticollision)";
    for (unsigned bit = 0; bit < 5; ++bit)
        if (bits == (1U << bit)) return "bit " + std::to_string(bit);
    return "several bits set (invalid)";
}

std::string SakMeaning(std::uint8_t sak) {
    // This test must come first, since a SAK with this bit set only says that another cascade
    // level follows. After it the whole value is looked up, and the flags are read one by one only
    // for values the table lacks: 0x68 gets both the ISO14443-4 and the NFC-DEP note.
    if (sak & kSakUidIncomplete) return "UID not complete";
    if (const char* name = FindName(kSakTypes, sak)) return name;
    std::string notes;
    if (sak & kSakIso14443_4) AppendNote(notes, "ISO14443-4 compliant");
    if (sak & kSakNfcDep) AppendNote(notes, "NFC-DEP");
    return notes.empty() ? "UID complete" : notes;
}

} // namespace

unsigned CascadeLevel(std::uint8_t sel) {
    switch (sel) {
    case kSelCl1:
        return 1;
    case kSelCl2:
        return 2;
    case kSelCl3:
        return 3;
    default:
        return 0;
    }
}

std::string DescribeUidCl(const Bytes& uidAndBcc, unsigned level, Decoded& out, bool& bccOk) {
    // The caller must supply at least 5 bytes. DecodeSelect checks this itself, and
    // DecodeUidAnswer relies on MergeUid for it.
    const std::uint8_t bcc = uidAndBcc[kUidClSize];
    const std::uint8_t expected = Bcc(uidAndBcc);
    bccOk = bcc == expected;
    std::string text;
    if (uidAndBcc[0] == kCascadeTag) {
        AddField(out, "cascade tag", Hex8(kCascadeTag));
        AddField(out, "uid", HexBytes(Slice(uidAndBcc, 1, kUidClSize - 1)));
        // The manufacturer code is the first byte of a UID longer than 4 bytes, so it is found
        // only at level 1 behind the cascade tag. A cascade tag at level 2 is followed by bytes
        // from the middle of the UID.
        const char* maker = level == 1 ? ManufacturerName(uidAndBcc[1]) : nullptr;
        if (maker) AddField(out, "manufacturer", WithNote(Hex8(uidAndBcc[1]), maker));
        text = "CT UID " + HexBytes(Slice(uidAndBcc, 1, kUidClSize - 1));
    } else {
        AddField(out, "uid", HexBytes(Slice(uidAndBcc, 0, kUidClSize)));
        text = "UID " + HexBytes(Slice(uidAndBcc, 0, kUidClSize));
    }
    AddField(out, "bcc", WithNote(Hex8(bcc), bccOk ? "ok" : "wrong, should be " + Hex8(expected)));
    AddField(out, "level", Level(level));
    return text;
}

void DecodeShortFrame(std::uint8_t code, Decoded& out) {
    switch (code) {
    case kReqa:
        out.summary = "REQA";
        break;
    case kWupa:
        out.summary = "WUPA";
        break;
    default:
        // Returns at once, because the command field below is built from a summary that names a
        // known command.
        ShowBytes(out, "unknown short frame " + Hex8(code), {code});
        return;
    }
    AddField(out, "command", WithNote(Hex8(code), out.summary));
}

void DecodeAckNak(std::uint8_t code, Decoded& out) {
    // 0xA is the ACK and the other 15 values are NAKs, with a reason added where the table has
    // one.
    const auto nibble = static_cast<std::uint8_t>(code & 0x0F);
    if (nibble == kAck) {
        out.summary = "ACK";
        AddField(out, "ack", "0xA (ACK)");
        return;
    }
    const char* reason = FindName(kNakReasons, nibble);
    out.summary = WithNote("NAK", reason ? reason : "");
    // One hex digit: only the low 4 bits went over the air.
    const std::string value = "0x" + HexBytes({nibble}).substr(1);
    AddField(out, "ack", value + (reason ? std::string(" (NAK, ") + reason + ")" : " (NAK)"));
}

void DecodeAtqa(const Bytes& bytes, Decoded& out) {
    // The low byte comes first: 44 00 is read as 0x0044. Bits 7-6 are then 1, a double size UID,
    // and the low 5 bits are 0x04, anticollision bit 2.
    const auto atqa = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    out.summary = "ATQA " + Hex16(atqa);
    AddField(out, "atqa", Hex16(atqa));
    AddField(out, "uid size", kUidSizes[(atqa >> 6) & 0x3]);
    AddField(out, "bit frame anticollision", AnticollisionBitsText(atqa & 0x1FU));
    if (atqa & 0x0F00)
        AddField(out, "proprietary", "0x" + HexBytes({static_cast<std::uint8_t>((atqa >> 8) & 0x0F)}));
}

void DecodeSak(std::uint8_t sak, Decoded& out) {
    const std::string text = WithNote(Hex8(sak), SakMeaning(sak));
    out.summary = "SAK " + text;
    AddField(out, "sak", text);
}

void DecodeRats(const Bytes& bytes, Decoded& out) {
    if (bytes.size() < 2) return ShowBytes(out, "RATS (truncated)", bytes);
    // The parameter byte holds the frame size code above the CID: 0x81 gives code 8 and CID 1.
    const auto fsdi = static_cast<unsigned>(bytes[1] >> 4);
    const auto cid = static_cast<unsigned>(bytes[1] & 0x0F);
    AddField(out, "fsd", std::to_string(fsdi) + " (" + FrameSizeText(fsdi) + ")");
    AddField(out, "cid", std::to_string(cid));
    out.summary = "RATS (FSD " + FrameSizeText(fsdi) + ", CID " + std::to_string(cid) + ")";
}

// TL, T0, then TA, TB and TC where T0 says, then the historical bytes up to TL.
AtsParts DecodeAts(const Bytes& bytes, Decoded& out) {
    AtsParts parts;
    if (bytes.empty()) {
        ShowBytes(out, "ATS (truncated)", bytes);
        return parts;
    }
    const std::size_t length = bytes[0];
    AddField(out, "tl", std::to_string(length));
    std::string notes;
    if (length != bytes.size())
        AppendNote(notes, "TL " + std::to_string(length) + " but " + Count(bytes.size(), "byte", "bytes"));
    const std::size_t end = length < bytes.size() ? length : bytes.size();
    if (end < 2) {
        out.summary = WithNote("ATS", notes.empty() ? "no T0" : notes);
        return parts;
    }
    const std::uint8_t t0 = bytes[1];
    AddField(out, "t0", WithNote(Hex8(t0), SetFlags(kT0Bytes, t0)));
    AddField(out, "fsc", std::to_string(t0 & 0x0F) + " (" + FrameSizeText(t0 & 0x0FU) + ")");
    AppendNote(notes, "FSC " + FrameSizeText(t0 & 0x0FU));
    std::size_t pos = 2;
    const std::uint8_t present[] = {kT0Ta, kT0Tb, kT0Tc};
    for (std::uint8_t interface : present) {
        if (!(t0 & interface)) continue;
        if (pos >= end) {
            ShowBytes(out, "ATS (truncated)", bytes);
            return parts;
        }
        const std::uint8_t value = bytes[pos++];
        if (interface == kT0Ta) AddField(out, "ta", WithNote(Hex8(value), BitRateCapabilityText(value)));
        if (interface == kT0Tb) {
            parts.fwi = value >> 4U;
            AddField(out, "fwi", FwiText(value >> 4U));
            AddField(out, "sfgi", std::to_string(value & 0x0F));
        }
        if (interface == kT0Tc) AddField(out, "tc", WithNote(Hex8(value), SetFlags(kTcFlags, value)));
    }
    const Bytes historical = Slice(bytes, pos, end - pos);
    if (!historical.empty()) AddField(out, "historical", HexBytes(historical));
    AppendNote(notes, Count(historical.size(), "historical byte", "historical bytes"));
    out.summary = "ATS (" + notes + ")";
    parts.historical = historical;
    return parts;
}

void DecodePps(const Bytes& bytes, Decoded& out) {
    const auto cid = static_cast<unsigned>(bytes[0] & 0x0F);
    AddField(out, "cid", std::to_string(cid));
    if (bytes.size() < 2) return ShowBytes(out, "PPS (truncated)", bytes);
    AddField(out, "pps0", Hex8(bytes[1]));
    std::string notes = "CID " + std::to_string(cid);
    // PPS1 is there only if PPS0 announces it; without it no bit rates are listed. It holds DSI in
    // bits 3-2 and DRI in bits 1-0, so 0x06 means codes 1 and 2.
    if (bytes[1] & kPps1Present) {
        if (bytes.size() < 3) return ShowBytes(out, "PPS (truncated)", bytes);
        const std::string dsi = BitRateText(bytes[2] >> 2U);
        const std::string dri = BitRateText(bytes[2]);
        AddField(out, "dsi", dsi);
        AddField(out, "dri", dri);
        notes += ", DSI " + dsi + ", DRI " + dri;
    }
    out.summary = "PPS (" + notes + ")";
}

} // namespace rf::iso14443a
