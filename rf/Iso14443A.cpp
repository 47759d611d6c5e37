/*
 * Decodes an ISO14443A conversation frame by frame, keeping enough state to read an answer in the
 * light of its request. DecodeRequest records in pending_ what was asked and DecodeResponse uses
 * it up, so frames must be passed in the order they were sent. A second piece of state, active_,
 * is set by the answer to RATS and decides whether a request is tried as an ISO-DEP block before
 * it is tried as a Type 2 command. Frames that need no context go to the helpers in
 * Iso14443AFrames, and bytes that fit nothing are shown raw.
 */
#include "rf/DecodeSupport.h"
#include "rf/Dialogues.h"
#include "rf/Iso14443AFrames.h"
#include "rf/Iso14443ATables.h"
#include "rf/IsoDep.h"

namespace rf {
namespace {

using namespace iso14443a;

// Nothing stays in force after an anticollision or SELECT frame too short to decode, so what
// follows is not matched to it. WriteAck has no decoder in DecodeAnswer, because the 4-bit ACK or
// NAK is caught by its length before that.
enum class Awaiting { Nothing, Atqa, Uid, Sak, Ats, Pps, ReadData, WriteAck, Halt, IsoDep, Other };

// The request in flight, as far as its answer depends on it.
struct Pending {
    Awaiting awaiting = Awaiting::Nothing;
    unsigned level = 0;
    Bytes known;            // anticollision: the UID bits the reader sent...
    unsigned knownBits = 0; // ...and how many of them count
    unsigned block = 0;
    std::uint8_t ppss = 0;
    std::string name;
    bool deselect = false;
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

class Iso14443ADialogue final : public Dialogue {
  public:
    Decoded Decode(const FrameView& frame) override {
        Decoded out;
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
        pending_ = Pending{};
        active_ = false;
    }

  private:
    void DecodeRequest(const FrameView& frame, Decoded& out);
    void DecodeAnticollision(const Bytes& bytes, Decoded& out);
    void DecodeSelect(const Bytes& bytes, Decoded& out);
    bool DecodeNative(const Bytes& bytes, Decoded& out);
    bool DecodeBlock(const Bytes& bytes, Decoded& out);
    void DecodeResponse(const FrameView& frame, Decoded& out);
    bool DecodeAnswer(Awaiting awaiting, const Bytes& bytes, Decoded& out);
    void DecodeUidAnswer(const Bytes& bytes, Decoded& out) const;
    void DecodeReadData(const Bytes& bytes, Decoded& out) const;

    // Replaced as a whole by each request. A response clears only the awaiting member, because the
    // decoders it calls still need the level, known bits, block, PPSS or name.
    Pending pending_;
    bool active_ = false; // the tag speaks ISO-DEP, from its ATS on
};

void Iso14443ADialogue::DecodeRequest(const FrameView& frame, Decoded& out) {
    // Dropping the old request first means that a frame which returns early below cannot leave an
    // earlier request waiting for this one's answer.
    pending_ = Pending{};
    const Bytes& bytes = FrameBytes(frame);
    if (bytes.empty()) {
        out.crc = NoCrc(frame);
        return ShowBytes(out, "empty frame", bytes);
    }
    const unsigned level = CascadeLevel(bytes[0]);
    const bool shortFrame = frame.lastBits == kShortFrameBits && bytes.size() == 1;
    // Short frames and anticollision frames have no CRC, so they must be handled before SplitCrc
    // would take two bytes off them. NVB 0x70 marks a SELECT, which does have one and goes on
    // below.
    if (shortFrame || (level > 0 && bytes.size() >= 2 && bytes[1] != kNvbSelect)) {
        out.crc = NoCrc(frame);
        if (!shortFrame) return DecodeAnticollision(bytes, out);
        DecodeShortFrame(bytes[0], out);
        if (bytes[0] == kReqa || bytes[0] == kWupa) {
            pending_.awaiting = Awaiting::Atqa;
            // REQA and WUPA start a new activation, so blocks are no longer expected until another
            // ATS arrives.
            active_ = false;
        }
        return;
    }
    const Body body = SplitCrc(frame, CrcKind::A, true);
    out.crc = body.crc;
    if (level > 0) return DecodeSelect(body.bytes, out);
    // The low nibble is the CID, so only the high one is compared: 0xD1 is a PPS for CID 1. The
    // whole byte is kept because the tag must echo it.
    if ((body.bytes[0] & kPpsMask) == kPps) {
        pending_.awaiting = Awaiting::Pps;
        pending_.ppss = body.bytes[0];
        return DecodePps(body.bytes, out);
    }
    // A tag that sent its ATS reads its frames as blocks, though some PCBs
    // share a code with a Type 2 command.
    if (active_ && DecodeBlock(body.bytes, out)) return;
    // Without a known ATS the Type 2 reading goes first: 0x1B is then PWD_AUTH, although it is
    // also the PCB of a chained I-block. Blocks come second, so ISO-DEP traffic is still decoded
    // when its activation was not seen.
    if (DecodeNative(body.bytes, out) || DecodeBlock(body.bytes, out)) return;
    AddField(out, "command", Hex8(body.bytes[0]));
    ShowBytes(out, "unknown command " + Hex8(body.bytes[0]), body.bytes);
}

void Iso14443ADialogue::DecodeAnticollision(const Bytes& bytes, Decoded& out) {
    const unsigned level = CascadeLevel(bytes[0]);
    const std::uint8_t nvb = bytes[1];
    // The high nibble of the NVB counts whole bytes including SEL and NVB themselves, and the low
    // one the extra bits. NVB 0x43 is 4 bytes and 3 bits, which makes 2 known UID bytes and a
    // partial third: knownSize is 3 and knownBits is 19.
    const unsigned wholeBytes = nvb >> 4U;
    const unsigned bits = nvb & 0x0FU;
    const std::string name = "Anticollision CL" + std::to_string(level);
    AddField(out, "level", "CL" + std::to_string(level));
    // The lower limit of 2 also protects the subtractions below from wrapping. The upper one
    // leaves room for SEL, NVB and 4 UID bytes at most.
    if (wholeBytes < 2 || wholeBytes > 6 || bits > 7) {
        AddField(out, "nvb", WithNote(Hex8(nvb), "invalid"));
        return ShowBytes(out, name + " (invalid NVB " + Hex8(nvb) + ")", bytes);
    }
    std::string nvbText = Count(wholeBytes, "byte", "bytes");
    if (bits > 0) nvbText += ", " + Count(bits, "bit", "bits");
    AddField(out, "nvb", WithNote(Hex8(nvb), nvbText));
    const std::size_t knownSize = wholeBytes - 2 + (bits > 0 ? 1 : 0);
    if (bytes.size() < 2 + knownSize) return ShowBytes(out, name + " (truncated)", bytes);
    pending_.awaiting = Awaiting::Uid;
    pending_.level = level;
    pending_.known = Slice(bytes, 2, knownSize);
    pending_.knownBits = (wholeBytes - 2) * 8 + bits;
    if (nvb == kNvbStart) {
        out.summary = name;
        return;
    }
    AddField(out, "known", HexBytes(pending_.known));
    out.summary = name + " (" + Count(pending_.knownBits, "UID bit", "UID bits") + " known)";
}

void Iso14443ADialogue::DecodeSelect(const Bytes& bytes, Decoded& out) {
    const unsigned level = CascadeLevel(bytes[0]);
    const std::string name = "SELECT CL" + std::to_string(level);
    // SEL, NVB, 4 UID bytes and BCC make 7 bytes once the CRC is off. A lone SEL byte also ends up
    // here, so the length has to be tested before the NVB is read.
    if (bytes.size() < 2 + kUidClSize + 1) return ShowBytes(out, name + " (truncated)", bytes);
    AddField(out, "nvb", WithNote(Hex8(bytes[1]), "SELECT"));
    bool bccOk = false;
    const std::string uid = DescribeUidCl(Slice(bytes, 2, kUidClSize + 1), level, out, bccOk);
    out.summary = name + " " + uid + (bccOk ? "" : " (BCC wrong)");
    // The SAK is awaited even if the BCC is wrong; the mismatch is only reported.
    pending_.awaiting = Awaiting::Sak;
    pending_.level = level;
}

// The commands of the activation and of Type 2 tags; false for a code none has.
bool Iso14443ADialogue::DecodeNative(const Bytes& bytes, Decoded& out) {
    // READ, WRITE and HLTA must have their exact length as well as their code, so a longer frame
    // beginning with 0x30 is not taken for a READ. On false neither out nor pending_ has been
    // touched, and the caller can try another reading.
    const std::uint8_t code = bytes[0];
    if (code == kHlta && bytes.size() == 2 && bytes[1] == 0x00) {
        out.summary = "HLTA";
        pending_.awaiting = Awaiting::Halt;
        active_ = false;
        return true;
    }
    if (code == kRats) {
        pending_.awaiting = Awaiting::Ats;
        DecodeRats(bytes, out);
        return true;
    }
    if ((code == kRead && bytes.size() == 2) || (code == kWrite && bytes.size() == 2 + kBlockSize)) {
        const bool read = code == kRead;
        pending_.awaiting = read ? Awaiting::ReadData : Awaiting::WriteAck;
        pending_.block = bytes[1];
        AddField(out, "block", std::to_string(bytes[1]));
        out.summary = (read ? "READ " : "WRITE ") + std::to_string(bytes[1]);
        if (read) return true;
        AddField(out, "data", HexBytes(SliceFrom(bytes, 2)));
        out.summary += ": " + HexBytes(SliceFrom(bytes, 2));
        return true;
    }
    const char* name = FindName(kOtherCommands, code);
    if (!name) return false;
    pending_.awaiting = Awaiting::Other;
    pending_.name = name;
    out.summary = name;
    AddField(out, "command", WithNote(Hex8(code), name));
    if (bytes.size() > 1) AddField(out, "parameters", HexBytes(SliceFrom(bytes, 1)));
    return true;
}

bool Iso14443ADialogue::DecodeBlock(const Bytes& bytes, Decoded& out) {
    const IsoDepBlock kind = DecodeIsoDepBlock(bytes, out);
    if (kind == IsoDepBlock::Invalid) return false;
    pending_.awaiting = Awaiting::IsoDep;
    // Remembered so that active_ is dropped only when the tag confirms the deselect, not when the
    // reader asks for it.
    pending_.deselect = kind == IsoDepBlock::Deselect;
    return true;
}

void Iso14443ADialogue::DecodeResponse(const FrameView& frame, Decoded& out) {
    const Bytes& bytes = FrameBytes(frame);
    out.crc = NoCrc(frame);
    // An empty response returns before the request is used up, so the next frame can still be read
    // as its answer.
    if (bytes.empty()) return ShowBytes(out, "empty response", bytes);
    // A request has one answer: the frames after it are no longer read in its light.
    const Awaiting awaiting = pending_.awaiting;
    pending_.awaiting = Awaiting::Nothing;
    // The 4-bit length alone identifies an ACK or NAK, whatever the request was. This test comes
    // before SplitCrc because such a frame has no CRC.
    if (frame.lastBits == kAckNakBits && bytes.size() == 1) return DecodeAckNak(bytes[0], out);
    if (awaiting == Awaiting::Atqa && bytes.size() == 2) return DecodeAtqa(bytes, out);
    if (awaiting == Awaiting::Uid) return DecodeUidAnswer(bytes, out);
    const Body body = SplitCrc(frame, CrcKind::A, true);
    out.crc = body.crc;
    if (DecodeAnswer(awaiting, body.bytes, out)) return;
    // A frame of no known kind has a CRC only if its bytes end with one.
    const bool crcFits = frame.crc == CrcHandling::InBytes && HasValidCrc(CrcKind::A, bytes);
    const Body shown = SplitCrc(frame, CrcKind::A, crcFits);
    // Starts afresh, so that nothing a failed attempt may have added to out appears beside the raw
    // bytes.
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
        DecodeSak(bytes[0], out);
        return true;
    case Awaiting::Ats:
        DecodeAts(bytes, out);
        // Set whatever DecodeAts made of the bytes, so even a truncated ATS switches the dialogue
        // to blocks.
        active_ = true;
        return true;
    case Awaiting::Pps:
        if (bytes.size() != 1 || bytes[0] != pending_.ppss) break;
        out.summary = "PPS response (CID " + std::to_string(bytes[0] & 0x0F) + ")";
        return true;
    case Awaiting::ReadData:
        if (bytes.size() != kReadSize) break;
        DecodeReadData(bytes, out);
        return true;
    case Awaiting::Halt:
        ShowBytes(out, "unexpected response to HLTA", bytes);
        return true;
    case Awaiting::IsoDep: {
        const IsoDepBlock kind = DecodeIsoDepBlock(bytes, out);
        if (kind == IsoDepBlock::Deselect && pending_.deselect) active_ = false;
        return kind != IsoDepBlock::Invalid;
    }
    case Awaiting::Other:
        out.summary = pending_.name + " response";
        AddField(out, "data", HexBytes(bytes));
        return true;
    }
    return active_ && DecodeIsoDepBlock(bytes, out) != IsoDepBlock::Invalid;
}

void Iso14443ADialogue::DecodeUidAnswer(const Bytes& bytes, Decoded& out) const {
    const std::string level = "CL" + std::to_string(pending_.level);
    Bytes uidAndBcc;
    // An answer whose length does not complete the 5 bytes is shown as a fragment, without a BCC
    // verdict.
    if (!MergeUid(pending_, bytes, uidAndBcc)) {
        AddField(out, "level", level);
        return ShowBytes(out, level + " UID fragment (" + Count(bytes.size(), "byte", "bytes") + ")", bytes);
    }
    bool bccOk = false;
    const std::string uid = DescribeUidCl(uidAndBcc, pending_.level, out, bccOk);
    out.summary = level + " " + uid + (bccOk ? ", BCC ok" : ", BCC wrong");
}

void Iso14443ADialogue::DecodeReadData(const Bytes& bytes, Decoded& out) const {
    // One READ returns 16 bytes, hence 4 blocks: READ 4 gives fields for blocks 4 to 7. The
    // summary shows only the first of them.
    for (std::size_t i = 0; i < kReadSize / kBlockSize; ++i)
        AddField(out, "block " + std::to_string(pending_.block + i),
                 HexBytes(Slice(bytes, i * kBlockSize, kBlockSize)));
    out.summary =
        "READ " + std::to_string(pending_.block) + " data: " + HexBytes(Slice(bytes, 0, kBlockSize)) + " ...";
}

} // namespace

// The caller owns the new dialogue, which starts with no request pending and the tag not active.
// Its state belongs to one conversation, so separate ones need separate objects.
std::unique_ptr<Dialogue> MakeIso14443ADialogue() { return std::make_unique<Iso14443ADialogue>(); }

} // namespace rf
