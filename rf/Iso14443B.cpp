#include "rf/DecodeSupport.h"
#include "rf/Dialogues.h"
#include "rf/IsoDep.h"

namespace rf {
namespace {

constexpr std::uint8_t kApf = 0x05; // REQB/WUPB, and the low nibble of a Slot-MARKER
constexpr std::uint8_t kApfMask = 0x0F;
constexpr std::uint8_t kAttrib = 0x1D;
constexpr std::uint8_t kHltb = 0x50; // and the first byte of an ATQB
constexpr std::uint8_t kWupbBit = 0x08;
constexpr std::uint8_t kExtendedAtqbBit = 0x10;
constexpr std::uint8_t kSlotsMask = 0x07;
constexpr std::size_t kPupiSize = 4;
constexpr std::size_t kAtqbSize = 12;  // 50, PUPI, application data, 3 bytes of protocol info
constexpr std::size_t kAttribSize = 9; // 1D, identifier, param 1-4

const unsigned kSlotCounts[] = {1, 2, 4, 8, 16};
constexpr std::uint8_t kProtocolIso14443_4 = 0x01;
const FlagName kParam1Flags[] = {{0x08, "EOF suppressed"}, {0x04, "SOF suppressed"}};
const FlagName kFrameOptions[] = {{0x02, "NAD supported"}, {0x01, "CID supported"}};
const char* const kAppDataCodings[] = {"proprietary", "application coding", "RFU", "RFU"};

enum class Awaiting { Nothing, Atqb, Attrib, Hltb, IsoDep };

std::string SlotsText(std::uint8_t param) {
    const unsigned code = param & kSlotsMask;
    // The mask lets codes up to 7 through but the table ends at 4, so 5 to 7 must stop here. A
    // parameter of 0x0B has code 3, which is 8 slots; its bit 0x08 is the WUPB flag.
    if (code >= sizeof kSlotCounts / sizeof kSlotCounts[0]) return "RFU slots";
    return Count(kSlotCounts[code], "slot", "slots");
}

void DecodeReqb(const Bytes& bytes, Decoded& out) {
    if (bytes.size() < 3) return ShowBytes(out, "REQB (truncated)", bytes);
    const char* name = (bytes[2] & kWupbBit) ? "WUPB" : "REQB";
    std::string param = SlotsText(bytes[2]);
    if (bytes[2] & kExtendedAtqbBit) AppendNote(param, "extended ATQB");
    AddField(out, "afi", Hex8(bytes[1]));
    AddField(out, "param", WithNote(Hex8(bytes[2]), param));
    out.summary = std::string(name) + " (AFI " + Hex8(bytes[1]) + ", " + SlotsText(bytes[2]) + ")";
}

void DecodeAttrib(const Bytes& bytes, Decoded& out) {
    // Checked once for the whole fixed part, which covers the reads up to bytes[8] below. Whatever
    // follows those 9 bytes is shown as higher layer data.
    if (bytes.size() < kAttribSize) return ShowBytes(out, "ATTRIB (truncated)", bytes);
    const Bytes pupi = Slice(bytes, 1, kPupiSize);
    const std::uint8_t param1 = bytes[5];
    const std::uint8_t param2 = bytes[6];
    const auto cid = static_cast<unsigned>(bytes[8] & 0x0F);
    AddField(out, "pupi", HexBytes(pupi));
    AddField(out, "param 1", WithNote(Hex8(param1), SetFlags(kParam1Flags, param1)));
    // Two bit rate codes sit above the frame size code: 0x48 is code 1 towards the reader, code 0
    // towards the tag and frame size code 8.
    AddField(out, "param 2",
             Hex8(param2) + " (to reader " + BitRateText(param2 >> 6U) + ", to tag " +
                 BitRateText(param2 >> 4U) + ", FSD " + FrameSizeText(param2 & 0x0FU) + ")");
    AddField(out, "param 3", WithNote(Hex8(bytes[7]), (bytes[7] & 0x01) ? "ISO14443-4" : ""));
    AddField(out, "cid", std::to_string(cid));
    const Bytes inf = SliceFrom(bytes, kAttribSize);
    if (!inf.empty()) AddField(out, "inf", HexBytes(inf));
    out.summary = "ATTRIB PUPI " + HexBytes(pupi) + " (CID " + std::to_string(cid) + ")";
}

// Returns the FWI, where the answer is whole.
std::optional<unsigned> DecodeAtqb(const Bytes& bytes, Decoded& out) {
    if (bytes.size() < kAtqbSize) {
        ShowBytes(out, "ATQB (truncated)", bytes);
        return std::nullopt;
    }
    const Bytes pupi = Slice(bytes, 1, kPupiSize);
    const std::uint8_t rates = bytes[9];
    const auto frameSize = static_cast<unsigned>(bytes[10] >> 4);
    const std::uint8_t type = bytes[10] & 0x0F;
    const std::uint8_t timing = bytes[11];
    AddField(out, "pupi", HexBytes(pupi));
    AddField(out, "application data", HexBytes(Slice(bytes, 5, 4)));
    AddField(out, "bit rates", WithNote(Hex8(rates), BitRateCapabilityText(rates)));
    AddField(out, "max frame size", std::to_string(frameSize) + " (" + FrameSizeText(frameSize) + ")");
    AddField(out, "protocol type", WithNote(Hex8(type), (type & 0x01) ? "ISO14443-4" : "not ISO14443-4"));
    AddField(out, "fwi", FwiText(timing >> 4U));
    AddField(out, "adc", kAppDataCodings[(timing >> 2) & 0x3]);
    AddField(out, "fo", WithNote(Hex8(timing & 0x03), SetFlags(kFrameOptions, timing)));
    if (bytes.size() > kAtqbSize) AddField(out, "extra", HexBytes(SliceFrom(bytes, kAtqbSize)));
    out.summary = "ATQB PUPI " + HexBytes(pupi);
    out.tag =
        TagSeen{HexBytes(pupi), (type & kProtocolIso14443_4) ? "ISO14443B tag, ISO14443-4" : "ISO14443B tag"};
    return static_cast<unsigned>(timing >> 4U);
}

class Iso14443BDialogue final : public Dialogue {
  public:
    Decoded Decode(const FrameView& frame) override {
        if (std::optional<Decoded> plain = PlainEvent(frame)) {
            mAwaiting = Awaiting::Nothing;
            return *plain;
        }
        const Body body = SplitCrc(frame, CrcKind::B, true);
        Decoded out;
        out.crc = body.crc;
        if (body.bytes.empty()) {
            ShowBytes(out, "empty frame", body.bytes);
            return out;
        }
        switch (frame.direction) {
        case Direction::Tx:
            DecodeRequest(body.bytes, out);
            break;
        case Direction::Rx:
            DecodeResponse(body.bytes, out);
            break;
        }
        return out;
    }
    void Forget() override {
        mAwaiting = Awaiting::Nothing;
        mActive = false;
        mIsoDep.Forget();
    }

  private:
    void DecodeRequest(const Bytes& bytes, Decoded& out);
    void DecodeResponse(const Bytes& bytes, Decoded& out);
    void Answered(std::optional<unsigned> fwi) {
        if (fwi) mIsoDep.SetFwi(*fwi);
    }

    Awaiting mAwaiting = Awaiting::Nothing;
    bool mActive = false; // the tag speaks ISO-DEP, from its ATTRIB answer on
    bool mDeselect = false;
    IsoDepLink mIsoDep;
};

void Iso14443BDialogue::DecodeRequest(const Bytes& bytes, Decoded& out) {
    const std::uint8_t code = bytes[0];
    mAwaiting = Awaiting::Nothing;
    if (code == kApf) {
        mAwaiting = Awaiting::Atqb;
        mActive = false;
        mIsoDep.Forget();
        DecodeReqb(bytes, out);
        out.command = out.summary.substr(0, 4);
        return;
    }
    if ((code & kApfMask) == kApf) {
        const unsigned slot = (code >> 4U) + 1U;
        mAwaiting = Awaiting::Atqb;
        out.command = "Slot-MARKER";
        AddField(out, "slot", std::to_string(slot));
        out.summary = "Slot-MARKER " + std::to_string(slot);
        return;
    }
    if (code == kAttrib) {
        mAwaiting = Awaiting::Attrib;
        out.command = "ATTRIB";
        return DecodeAttrib(bytes, out);
    }
    if (code == kHltb) {
        mAwaiting = Awaiting::Hltb;
        mActive = false;
        mIsoDep.Forget();
        out.command = "HLTB";
        if (bytes.size() < 1 + kPupiSize) return ShowBytes(out, "HLTB (truncated)", bytes);
        AddField(out, "pupi", HexBytes(Slice(bytes, 1, kPupiSize)));
        out.summary = "HLTB PUPI " + HexBytes(Slice(bytes, 1, kPupiSize));
        return;
    }
    const IsoDepBlock kind = mIsoDep.Decode(Direction::Tx, bytes, out);
    if (kind != IsoDepBlock::Invalid) {
        mAwaiting = Awaiting::IsoDep;
        mDeselect = kind == IsoDepBlock::Deselect;
        if (out.command.empty()) out.command = out.summary.substr(0, out.summary.find(' '));
        return;
    }
    AddField(out, "command", Hex8(code));
    ShowBytes(out, "unknown command " + Hex8(code), bytes);
}

void Iso14443BDialogue::DecodeResponse(const Bytes& bytes, Decoded& out) {
    switch (mAwaiting) {
    case Awaiting::Atqb:
        if (bytes[0] == kHltb) return Answered(DecodeAtqb(bytes, out));
        break;
    case Awaiting::Attrib: {
        const auto mbli = static_cast<unsigned>(bytes[0] >> 4);
        const auto cid = static_cast<unsigned>(bytes[0] & 0x0F);
        AddField(out, "mbli", std::to_string(mbli));
        AddField(out, "cid", std::to_string(cid));
        if (bytes.size() > 1) AddField(out, "inf", HexBytes(SliceFrom(bytes, 1)));
        out.summary = "ATTRIB answer (MBLI " + std::to_string(mbli) + ", CID " + std::to_string(cid) + ")";
        mActive = true;
        return;
    }
    case Awaiting::Hltb:
        if (bytes.size() != 1 || bytes[0] != 0x00) break;
        out.summary = "HLTB answer";
        return;
    case Awaiting::IsoDep:
    case Awaiting::Nothing: {
        const bool asBlock = mActive || mAwaiting == Awaiting::IsoDep;
        const IsoDepBlock kind = asBlock ? mIsoDep.Decode(Direction::Rx, bytes, out) : IsoDepBlock::Invalid;
        if (kind == IsoDepBlock::Deselect && mDeselect) mActive = false;
        if (kind != IsoDepBlock::Invalid) return;
        if (bytes[0] == kHltb && bytes.size() >= kAtqbSize) return Answered(DecodeAtqb(bytes, out));
        break;
    }
    }
    ShowBytes(out, "unknown response", bytes);
}

} // namespace

// The caller owns the dialogue, which begins inactive and awaiting nothing.
std::unique_ptr<Dialogue> MakeIso14443BDialogue() { return std::make_unique<Iso14443BDialogue>(); }

} // namespace rf
