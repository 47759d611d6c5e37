#include "rf/DecodeSupport.h"
#include "rf/Dialogues.h"
#include "rf/Iso14443AFrames.h"
#include "rf/Iso14443ATables.h"
#include "rf/IsoDep.h"
#include "rf/Ndef.h"
#include "rf/NfcDep.h"
#include "rf/TagTables.h"

namespace rf {
namespace {

using namespace iso14443a;

enum class Awaiting {
    Nothing,
    Atqa,
    Uid,
    Sak,
    Ats,
    Pps,
    ReadData,
    WriteAck,
    Version,
    Halt,
    IsoDep,
    NfcDep,
    Other
};

// The request in flight, as far as its answer depends on it.
struct Pending {
    Awaiting awaiting = Awaiting::Nothing;
    unsigned level = 0;
    Bytes known;            // anticollision: the UID bits the reader sent...
    unsigned knownBits = 0; // ...and how many of them count
    Bytes uidCl;            // SELECT: the level's UID bytes and BCC
    unsigned block = 0;
    unsigned lastBlock = 0; // FAST_READ: the last page asked for
    std::uint8_t ppss = 0;
    std::string name;
    bool deselect = false;
};

// The tag being activated: what its answers told so far.
struct Activation {
    std::optional<std::uint16_t> atqa;
    Bytes uid; // the levels' UID bytes so far, cascade tags left out
    std::string type;
};

// The status for frames that carry no CRC of their own, such as short frames, anticollision and
// ATQA. Chip handling is still reported as such, since the bytes then cannot show whether there
// was a CRC.
CrcStatus NoCrc(const FrameView& frame) {
    switch (frame.crc) {
    case CrcHandling::Chip:
        return CrcStatus::Chip;
    case CrcHandling::InBytes:
        return CrcStatus::None;
    }
    return CrcStatus::None;
}

// The anticollision answer completes the reader's partial byte: the UID bits
// go low bit first, so the reader's are the low ones.
bool MergeUid(const Pending& pending, const Bytes& answer, Bytes& uidAndBcc) {
    // With NVB 0x43 the reader knows 19 bits: 2 whole bytes and 3 bits of the third. The answer
    // then has 5 - 2 = 3 bytes, and its first one shares byte 2 of the result with the reader's 3
    // bits.
    const std::size_t whole = pending.knownBits / 8;
    const unsigned partBits = pending.knownBits % 8;
    // Testing whole first keeps the subtraction from wrapping below zero. The size test makes the
    // result exactly 5 bytes, which DescribeUidCl needs, and leaves at least one answer byte for
    // the merge below.
    if (whole > kUidClSize || answer.size() != kUidClSize + 1 - whole) return false;
    uidAndBcc = Slice(pending.known, 0, whole);
    uidAndBcc.insert(uidAndBcc.end(), answer.begin(), answer.end());
    if (partBits > 0 && whole < pending.known.size()) {
        // For 3 known bits the mask is 0x07: bits 0-2 come from the reader's byte and bits 3-7
        // from the tag's.
        const auto low = static_cast<std::uint8_t>((1U << partBits) - 1U);
        uidAndBcc[whole] = static_cast<std::uint8_t>((pending.known[whole] & low) | (answer[0] & ~low));
    }
    return true;
}

// The transceiver counts a collision's place as an NVB counts the frame:
// SEL and NVB first, then the UID bits.
std::string CollisionText(unsigned position, unsigned level) {
    const unsigned bytes = (position >> 4) & 0x0F;
    const unsigned bits = position & 0x0F;
    std::string text = Hex8(static_cast<std::uint8_t>(position)) + " (" + Count(bytes, "byte", "bytes") +
                       " + " + Count(bits, "bit", "bits");
    if (bytes < kNvbHeaderBytes || bits > 7 || bytes - kNvbHeaderBytes > kUidClSize)
        return text + ", outside the UID)";
    const unsigned uidBit = (bytes - kNvbHeaderBytes) * 8 + bits;
    return text + ": UID bit " + std::to_string(uidBit) + " of CL" + std::to_string(level) + ")";
}

class Iso14443ADialogue final : public Dialogue {
  public:
    Decoded Decode(const FrameView& frame) override {
        Decoded out;
        if (frame.kind == FrameKind::Silence) return DecodeSilence();
        if (std::optional<Decoded> plain = PlainEvent(frame)) return *plain;
        switch (frame.direction) {
        case Direction::Tx:
            DecodeRequest(frame, out);
            break;
        case Direction::Rx:
            DecodeResponse(frame, out);
            break;
        }
        return out;
    }
    void Forget() override {
        mPending = Pending{};
        mActive = false;
        mIsoDep.Forget();
        mActivation = Activation{};
    }

  private:
    Decoded DecodeSilence();
    void DecodeRequest(const FrameView& frame, Decoded& out);
    void DecodeAnticollision(const Bytes& bytes, Decoded& out);
    void DecodeSelect(const Bytes& bytes, Decoded& out);
    bool DecodeNative(const Bytes& bytes, Decoded& out);
    bool DecodeReadWrite(const Bytes& bytes, Decoded& out);
    bool DecodeBlock(const Bytes& bytes, Decoded& out);
    bool DecodeNfcDep(const Bytes& bytes, Decoded& out);
    void DecodeResponse(const FrameView& frame, Decoded& out);
    bool DecodeAnswer(Awaiting awaiting, const Bytes& bytes, Decoded& out);
    void DecodeUidAnswer(const FrameView& frame, const Bytes& bytes, Decoded& out);
    void DecodeSakAnswer(std::uint8_t sak, Decoded& out);
    void DecodeVersion(const Bytes& bytes, Decoded& out);
    void DecodeReadData(const Bytes& bytes, unsigned pages, Decoded& out);
    void Identify(const std::string& type, Decoded& out);

    Pending mPending;
    bool mActive = false; // the tag speaks ISO-DEP, from its ATS on
    IsoDepLink mIsoDep;
    Activation mActivation;
    ndef::Memory mMemory; // a Type 2 tag's pages as read, by byte
    ndef::Reported mReported;
};

Decoded Iso14443ADialogue::DecodeSilence() {
    Decoded out = PlainSilence();
    // A halted tag says nothing: that is its answer.
    if (mPending.awaiting == Awaiting::Halt) {
        out.summary = "no response (expected after HLTA)";
        out.silenceExpected = true;
    }
    mPending.awaiting = Awaiting::Nothing;
    return out;
}

void Iso14443ADialogue::DecodeRequest(const FrameView& frame, Decoded& out) {
    mPending = Pending{};
    const Bytes& bytes = FrameBytes(frame);
    if (bytes.empty()) {
        out.crc = NoCrc(frame);
        return ShowBytes(out, "empty frame", bytes);
    }
    const unsigned level = CascadeLevel(bytes[0]);
    // A short frame received (by a chip in card emulation) comes without its bit count.
    const bool received = !frame.bitsTold && (bytes[0] == kReqa || bytes[0] == kWupa);
    const bool shortFrame = bytes.size() == 1 && (frame.lastBits == kShortFrameBits || received);
    if (shortFrame || (level > 0 && bytes.size() >= 2 && bytes[1] != kNvbSelect)) {
        out.crc = NoCrc(frame);
        if (!shortFrame) return DecodeAnticollision(bytes, out);
        DecodeShortFrame(bytes[0], out);
        out.command = out.summary;
        if (bytes[0] == kReqa || bytes[0] == kWupa) {
            mPending.awaiting = Awaiting::Atqa;
            mActive = false;
            mIsoDep.Forget();
            mActivation = Activation{};
        }
        return;
    }
    const Body body = SplitCrc(frame, CrcKind::A, true);
    out.crc = body.crc;
    if (level > 0) return DecodeSelect(body.bytes, out);
    if (DecodeNfcDep(body.bytes, out)) return;
    if ((body.bytes[0] & kPpsMask) == kPps) {
        mPending.awaiting = Awaiting::Pps;
        mPending.ppss = body.bytes[0];
        out.command = "PPS";
        return DecodePps(body.bytes, out);
    }
    // A tag that sent its ATS reads its frames as blocks, though some PCBs
    // share a code with a Type 2 command.
    if (mActive && DecodeBlock(body.bytes, out)) return;
    if (DecodeNative(body.bytes, out) || DecodeBlock(body.bytes, out)) return;
    AddField(out, "command", Hex8(body.bytes[0]));
    ShowBytes(out, "unknown command " + Hex8(body.bytes[0]), body.bytes);
}

void Iso14443ADialogue::DecodeAnticollision(const Bytes& bytes, Decoded& out) {
    const unsigned level = CascadeLevel(bytes[0]);
    const std::uint8_t nvb = bytes[1];
    const unsigned wholeBytes = nvb >> 4U;
    const unsigned bits = nvb & 0x0FU;
    const std::string name = "Anticollision CL" + std::to_string(level);
    out.command = "Anticollision";
    AddField(out, "level", "CL" + std::to_string(level));
    if (wholeBytes < 2 || wholeBytes > 6 || bits > 7) {
        AddField(out, "nvb", WithNote(Hex8(nvb), "invalid"));
        return ShowBytes(out, name + " (invalid NVB " + Hex8(nvb) + ")", bytes);
    }
    std::string nvbText = Count(wholeBytes, "byte", "bytes");
    if (bits > 0) nvbText += ", " + Count(bits, "bit", "bits");
    AddField(out, "nvb", WithNote(Hex8(nvb), nvbText));
    const std::size_t knownSize = wholeBytes - 2 + (bits > 0 ? 1 : 0);
    if (bytes.size() < 2 + knownSize) return ShowBytes(out, name + " (truncated)", bytes);
    mPending.awaiting = Awaiting::Uid;
    mPending.level = level;
    mPending.known = Slice(bytes, 2, knownSize);
    mPending.knownBits = (wholeBytes - 2) * 8 + bits;
    if (nvb == kNvbStart) {
        out.summary = name;
        return;
    }
    AddField(out, "known", HexBytes(mPending.known));
    out.summary = name + " (" + Count(mPending.knownBits, "UID bit", "UID bits") + " known)";
}

void Iso14443ADialogue::DecodeSelect(const Bytes& bytes, Decoded& out) {
    const unsigned level = CascadeLevel(bytes[0]);
    const std::string name = "SELECT CL" + std::to_string(level);
    out.command = "SELECT";
    if (bytes.size() < 2 + kUidClSize + 1) return ShowBytes(out, name + " (truncated)", bytes);
    AddField(out, "nvb", WithNote(Hex8(bytes[1]), "SELECT"));
    bool bccOk = false;
    const Bytes uidCl = Slice(bytes, 2, kUidClSize + 1);
    const std::string uid = DescribeUidCl(uidCl, level, out, bccOk);
    out.summary = name + " " + uid + (bccOk ? "" : " (BCC wrong)");
    mPending.awaiting = Awaiting::Sak;
    mPending.level = level;
    mPending.uidCl = uidCl;
}

// The commands of the activation and of Type 2 tags; false for a code none has.
bool Iso14443ADialogue::DecodeNative(const Bytes& bytes, Decoded& out) {
    const std::uint8_t code = bytes[0];
    if (code == kHlta && bytes.size() == 2 && bytes[1] == 0x00) {
        out.summary = "HLTA";
        out.command = "HLTA";
        mPending.awaiting = Awaiting::Halt;
        mActive = false;
        mIsoDep.Forget();
        return true;
    }
    if (code == kRats) {
        mPending.awaiting = Awaiting::Ats;
        out.command = "RATS";
        DecodeRats(bytes, out);
        return true;
    }
    if (code == kGetVersion && bytes.size() == 1) {
        mPending.awaiting = Awaiting::Version;
        out.summary = "GET_VERSION";
        out.command = "GET_VERSION";
        AddField(out, "command", WithNote(Hex8(code), "GET_VERSION"));
        return true;
    }
    if (DecodeReadWrite(bytes, out)) return true;
    const char* name = FindName(kOtherCommands, code);
    if (!name) return false;
    mPending.awaiting = Awaiting::Other;
    mPending.name = name;
    out.summary = name;
    out.command = name;
    AddField(out, "command", WithNote(Hex8(code), name));
    if (bytes.size() > 1) AddField(out, "parameters", HexBytes(SliceFrom(bytes, 1)));
    return true;
}

// READ, FAST_READ and WRITE of a Type 2 tag.
bool Iso14443ADialogue::DecodeReadWrite(const Bytes& bytes, Decoded& out) {
    const std::uint8_t code = bytes[0];
    if (code == kFastRead && bytes.size() == 3) {
        mPending.awaiting = Awaiting::ReadData;
        mPending.block = bytes[1];
        mPending.lastBlock = bytes[2];
        AddField(out, "block", std::to_string(bytes[1]));
        AddField(out, "last block", std::to_string(bytes[2]));
        out.summary = "FAST_READ " + std::to_string(bytes[1]) + "-" + std::to_string(bytes[2]);
        out.command = "FAST_READ";
        return true;
    }
    const bool read = code == kRead && bytes.size() == 2;
    if (!read && !(code == kWrite && bytes.size() == 2 + kBlockSize)) return false;
    mPending.awaiting = read ? Awaiting::ReadData : Awaiting::WriteAck;
    mPending.block = bytes[1];
    mPending.lastBlock = bytes[1] + 3U;
    AddField(out, "block", std::to_string(bytes[1]));
    out.command = read ? "READ" : "WRITE";
    out.summary = out.command + " " + std::to_string(bytes[1]);
    if (read) return true;
    AddField(out, "data", HexBytes(SliceFrom(bytes, 2)));
    out.summary += ": " + HexBytes(SliceFrom(bytes, 2));
    return true;
}

bool Iso14443ADialogue::DecodeBlock(const Bytes& bytes, Decoded& out) {
    const IsoDepBlock kind = mIsoDep.Decode(Direction::Tx, bytes, out);
    if (kind == IsoDepBlock::Invalid) return false;
    if (out.command.empty()) out.command = out.summary.substr(0, out.summary.find(' '));
    mPending.awaiting = Awaiting::IsoDep;
    mPending.deselect = kind == IsoDepBlock::Deselect;
    return true;
}

// NFC-DEP at 106 kbps: the start byte, then a length that counts itself.
bool Iso14443ADialogue::DecodeNfcDep(const Bytes& bytes, Decoded& out) {
    if (bytes.size() < 4 || bytes[0] != kNfcDepStart || bytes[1] != bytes.size() - 1) return false;
    if (!nfcdep::DecodePdu(SliceFrom(bytes, 2), out)) return false;
    mPending.awaiting = Awaiting::NfcDep;
    return true;
}

void Iso14443ADialogue::DecodeResponse(const FrameView& frame, Decoded& out) {
    const Bytes& bytes = FrameBytes(frame);
    out.crc = NoCrc(frame);
    if (bytes.empty()) return ShowBytes(out, "empty response", bytes);
    // A request has one answer: the frames after it are no longer read in its light.
    const Awaiting awaiting = mPending.awaiting;
    mPending.awaiting = Awaiting::Nothing;
    if (frame.lastBits == kAckNakBits && bytes.size() == 1) return DecodeAckNak(bytes[0], out);
    if (awaiting == Awaiting::Atqa && bytes.size() == 2) {
        mActivation.atqa = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
        return DecodeAtqa(bytes, out);
    }
    if (awaiting == Awaiting::Uid) return DecodeUidAnswer(frame, bytes, out);
    const Body body = SplitCrc(frame, CrcKind::A, true);
    out.crc = body.crc;
    if (DecodeAnswer(awaiting, body.bytes, out)) return;
    // A frame of no known kind has a CRC only if its bytes end with one.
    const bool crcFits = frame.crc == CrcHandling::InBytes && HasValidCrc(CrcKind::A, bytes);
    const Body shown = SplitCrc(frame, CrcKind::A, crcFits);
    out = Decoded{};
    out.crc = shown.crc;
    ShowBytes(out, "unknown response", shown.bytes);
}

// The answer the request in flight asked for; false when the bytes are not it.
bool Iso14443ADialogue::DecodeAnswer(Awaiting awaiting, const Bytes& bytes, Decoded& out) {
    switch (awaiting) {
    case Awaiting::Nothing:
    case Awaiting::Atqa:
    case Awaiting::Uid:
    case Awaiting::WriteAck:
        break;
    case Awaiting::Sak:
        if (bytes.size() != 1) break;
        DecodeSakAnswer(bytes[0], out);
        return true;
    case Awaiting::Ats: {
        const AtsParts ats = DecodeAts(bytes, out);
        mActive = true;
        if (ats.fwi) mIsoDep.SetFwi(*ats.fwi);
        if (const char* type = tags::TypeFromHistorical(ats.historical)) Identify(type, out);
        return true;
    }
    case Awaiting::Pps:
        if (bytes.size() != 1 || bytes[0] != mPending.ppss) break;
        out.summary = "PPS response (CID " + std::to_string(bytes[0] & 0x0F) + ")";
        return true;
    case Awaiting::ReadData:
        if (bytes.empty() || bytes.size() % kBlockSize != 0) break;
        DecodeReadData(bytes, static_cast<unsigned>(bytes.size() / kBlockSize), out);
        return true;
    case Awaiting::Version:
        if (bytes.size() != kVersionSize) break;
        DecodeVersion(bytes, out);
        return true;
    case Awaiting::Halt:
        ShowBytes(out, "unexpected response to HLTA", bytes);
        return true;
    case Awaiting::IsoDep: {
        const IsoDepBlock kind = mIsoDep.Decode(Direction::Rx, bytes, out);
        if (kind == IsoDepBlock::Deselect && mPending.deselect) mActive = false;
        return kind != IsoDepBlock::Invalid;
    }
    case Awaiting::NfcDep:
        if (bytes.size() >= 4 && bytes[0] == kNfcDepStart && bytes[1] == bytes.size() - 1 &&
            nfcdep::DecodePdu(SliceFrom(bytes, 2), out))
            return true;
        break;
    case Awaiting::Other:
        out.summary = mPending.name + " response";
        AddField(out, "data", HexBytes(bytes));
        return true;
    }
    return mActive && mIsoDep.Decode(Direction::Rx, bytes, out) != IsoDepBlock::Invalid;
}

void Iso14443ADialogue::DecodeUidAnswer(const FrameView& frame, const Bytes& bytes, Decoded& out) {
    const std::string level = "CL" + std::to_string(mPending.level);
    if (frame.collision) AddField(out, "collision position", CollisionText(*frame.collision, mPending.level));
    Bytes uidAndBcc;
    if (!MergeUid(mPending, bytes, uidAndBcc)) {
        AddField(out, "level", level);
        return ShowBytes(out, level + " UID fragment (" + Count(bytes.size(), "byte", "bytes") + ")", bytes);
    }
    bool bccOk = false;
    const std::string uid = DescribeUidCl(uidAndBcc, mPending.level, out, bccOk);
    out.summary = level + " " + uid + (bccOk ? ", BCC ok" : ", BCC wrong");
}

// The SAK closes a level: with the UID complete, the whole UID and the tag's type.
void Iso14443ADialogue::DecodeSakAnswer(std::uint8_t sak, Decoded& out) {
    DecodeSak(sak, out);
    const Bytes& cl = mPending.uidCl;
    if (cl.size() == kUidClSize + 1) {
        if (mPending.level == 1) mActivation.uid.clear();
        const std::size_t skip = cl[0] == kCascadeTag ? 1 : 0;
        mActivation.uid.insert(mActivation.uid.end(), cl.begin() + static_cast<std::ptrdiff_t>(skip),
                               cl.begin() + static_cast<std::ptrdiff_t>(kUidClSize));
    }
    if ((sak & kSakUidIncomplete) || mActivation.uid.empty()) return;
    AddKeyed(out, "uid", "complete uid", HexBytes(mActivation.uid));
    if (mPending.level > 1) out.summary += ", UID " + HexBytes(mActivation.uid);
    const char* type = mActivation.atqa ? tags::TypeFromAtqaSak(*mActivation.atqa, sak) : nullptr;
    Identify(type ? type : "ISO14443A tag (SAK " + Hex8(sak) + ")", out);
}

void Iso14443ADialogue::DecodeVersion(const Bytes& bytes, Decoded& out) {
    AddField(out, "vendor",
             WithNote(Hex8(bytes[1]), ManufacturerName(bytes[1]) ? ManufacturerName(bytes[1]) : ""));
    AddField(out, "product type", Hex8(bytes[2]));
    AddField(out, "product subtype", Hex8(bytes[3]));
    AddField(out, "version", std::to_string(bytes[4]) + "." + std::to_string(bytes[5]));
    // Storage size: 2^n bytes, or between 2^n and 2^(n+1) with bit 0 set;
    // no tag holds more than 2^30.
    const unsigned n = bytes[6] >> 1;
    const bool between = (bytes[6] & 1) != 0;
    const std::string size =
        n > 30    ? " (RFU)"
        : between ? " (between " + std::to_string(1ULL << n) + " and " + std::to_string(2ULL << n) + " bytes)"
                  : " (" + std::to_string(1ULL << n) + " bytes)";
    AddField(out, "storage size", Hex8(bytes[6]) + size);
    const std::string type = tags::TypeFromVersion(bytes);
    out.summary = "GET_VERSION response" + (type.empty() ? std::string() : ": " + type);
    if (!type.empty()) Identify(type, out);
}

// Pages from the one asked for; the capability container and the NDEF TLV
// are read out as the pages come in.
void Iso14443ADialogue::DecodeReadData(const Bytes& bytes, unsigned pages, Decoded& out) {
    for (unsigned i = 0; i < pages; ++i)
        AddField(out, "block " + std::to_string(mPending.block + i),
                 HexBytes(Slice(bytes, i * kBlockSize, kBlockSize)));
    const std::string what = mPending.lastBlock != mPending.block + 3 ? "FAST_READ " : "READ ";
    out.summary =
        what + std::to_string(mPending.block) + " data: " + HexBytes(Slice(bytes, 0, kBlockSize)) + " ...";
    mMemory.Put(mPending.block * kBlockSize, bytes);
    if (mPending.block <= kCapabilityPage && kCapabilityPage < mPending.block + pages) {
        const Bytes cc = Slice(bytes, (kCapabilityPage - mPending.block) * kBlockSize, kBlockSize);
        if (cc[0] == 0xE1)
            AddField(out, "capability container",
                     HexBytes(cc) + " (version " + std::to_string(cc[1] >> 4) + "." +
                         std::to_string(cc[1] & 0x0F) + ", " + std::to_string(cc[2] * 8U) +
                         " bytes of data, read " + ((cc[3] >> 4) == 0 ? "granted" : "denied") + ", write " +
                         ((cc[3] & 0x0F) == 0 ? "granted" : "denied") + ")");
    }
    const std::optional<Bytes> message = mMemory.TlvMessage((kCapabilityPage + 1) * kBlockSize);
    if (message && mReported.IsNew(*message)) ndef::AddMessage(out, *message);
}

void Iso14443ADialogue::Identify(const std::string& type, Decoded& out) {
    mActivation.type = type;
    if (mActivation.uid.empty()) return;
    out.tag = TagSeen{HexBytes(mActivation.uid), type};
}

} // namespace

// The caller owns the new dialogue, which starts with no request pending and the tag not active.
// Its state belongs to one conversation, so separate ones need separate objects.
std::unique_ptr<Dialogue> MakeIso14443ADialogue() { return std::make_unique<Iso14443ADialogue>(); }

} // namespace rf
