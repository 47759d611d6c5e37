/*
 * Decodes the blocks of ISO 14443-4, joins chained I-blocks into whole APDUs, and puts the
 * protocol's size, rate and time codes into words. The first byte of a block settles its kind, and
 * with it which header bytes come before the payload. DecodeIsoDepBlock handles a single block and
 * remembers nothing. IsoDepLink builds on it and keeps an unfinished chain for each direction, so
 * it needs the blocks in the order they were sent.
 */
#include "rf/IsoDep.h"

#include <cstddef>

namespace rf {
namespace {

// Indexed by the size code: code 8 stands for 256 bytes.
const unsigned kFrameSizes[] = {16, 24, 32, 40, 48, 64, 96, 128, 256, 512, 1024, 2048, 4096};
const char* const kBitRates[] = {"106", "212", "424", "848"};
const FlagName kToReaderRates[] = {{0x10, "212"}, {0x20, "424"}, {0x40, "848"}};
const FlagName kToTagRates[] = {{0x01, "212"}, {0x02, "424"}, {0x04, "848"}};
constexpr std::uint8_t kSameRateBothWays = 0x80;

constexpr std::uint8_t kPcbChaining = 0x10;
// The same bit as chaining: it means NAK in an R-block and chaining in an I-block, so the kind
// must be known before it is read.
constexpr std::uint8_t kPcbNak = 0x10;
constexpr std::uint8_t kPcbCid = 0x08;
constexpr std::uint8_t kPcbNad = 0x04;
constexpr std::uint8_t kPcbBlockNumber = 0x01;
constexpr std::uint8_t kWtxmMask = 0x3F;

// The carrier's 13.56 MHz over 4096, to the power of the FWI.
constexpr unsigned long long kCarrierHz = 13560000ULL;
constexpr unsigned kMaxFwi = 14;

const char* PcbKindName(IsoDepBlock kind, std::uint8_t pcb) {
    switch (kind) {
    case IsoDepBlock::Invalid:
        return "invalid";
    case IsoDepBlock::I:
        return "I-block";
    case IsoDepBlock::R:
        return (pcb & kPcbNak) ? "R(NAK)" : "R(ACK)";
    case IsoDepBlock::Deselect:
        return "S(DESELECT)";
    case IsoDepBlock::Wtx:
        return "S(WTX)";
    }
    return "invalid";
}

} // namespace

// Each mask keeps the fixed bits of a kind and leaves out those that vary, such as the block
// number. 0x02 is an I-block, 0xB2 an R-block, 0xC2 a DESELECT and 0xF2 a WTX.
IsoDepBlock ClassifyPcb(std::uint8_t pcb) {
    if ((pcb & 0xE2) == 0x02) return IsoDepBlock::I;
    if ((pcb & 0xE6) == 0xA2) return IsoDepBlock::R;
    if ((pcb & 0xC7) != 0xC2) return IsoDepBlock::Invalid;
    // The two middle values, as in 0xD2 and 0xE2, are no known S-block.
    switch ((pcb >> 4) & 0x3) {
    case 0x0:
        return IsoDepBlock::Deselect;
    case 0x3:
        return IsoDepBlock::Wtx;
    default:
        return IsoDepBlock::Invalid;
    }
}

// Nothing is added to out before the block is accepted, so after Invalid a caller can still read
// the bytes as something else.
IsoDepBlock DecodeIsoDepBlock(const Bytes& bytes, Decoded& out) {
    if (bytes.empty()) return IsoDepBlock::Invalid;
    const std::uint8_t pcb = bytes[0];
    const IsoDepBlock kind = ClassifyPcb(pcb);
    const bool hasCid = (pcb & kPcbCid) != 0;
    const bool hasNad = kind == IsoDepBlock::I && (pcb & kPcbNad);
    // CID and NAD each take one byte after the PCB when present: an I-block with PCB 0x0E has its
    // payload at byte 3.
    const std::size_t infAt = 1 + (hasCid ? 1 : 0) + (hasNad ? 1 : 0);
    const Bytes inf = SliceFrom(bytes, infAt);
    // An R-block or DESELECT with bytes after its header is some other frame.
    const bool bare = kind == IsoDepBlock::R || kind == IsoDepBlock::Deselect;
    if (kind == IsoDepBlock::Invalid || (bare && !inf.empty())) return IsoDepBlock::Invalid;
    AddField(out, "pcb", WithNote(Hex8(pcb), PcbKindName(kind, pcb)));
    std::string summary = PcbKindName(kind, pcb);
    if (kind == IsoDepBlock::I || kind == IsoDepBlock::R)
        summary += " " + std::to_string(pcb & kPcbBlockNumber);
    std::string notes;
    if (hasCid && bytes.size() > 1) {
        const auto cid = static_cast<unsigned>(bytes[1] & 0x0F);
        AddField(out, "cid", std::to_string(cid));
        AppendNote(notes, "CID " + std::to_string(cid));
    }
    // The NAD comes after the CID, so it is the last header byte.
    if (hasNad && bytes.size() > infAt - 1) AddField(out, "nad", Hex8(bytes[infAt - 1]));
    if (kind == IsoDepBlock::I) {
        if (pcb & kPcbChaining) AppendNote(notes, "chaining");
        AppendNote(notes, Count(inf.size(), "byte", "bytes"));
    }
    if (kind == IsoDepBlock::Wtx && !inf.empty()) {
        const auto wtxm = static_cast<unsigned>(inf[0] & kWtxmMask);
        AddField(out, "wtxm", std::to_string(wtxm));
        summary += " WTXM " + std::to_string(wtxm);
    }
    if (!inf.empty()) AddField(out, "inf", HexBytes(inf));
    // Marks a block whose PCB promises header bytes that are not there, or a WTX without its
    // multiplier.
    if (bytes.size() < infAt || (kind == IsoDepBlock::Wtx && inf.empty())) AppendNote(notes, "truncated");
    out.summary = WithNote(summary, notes);
    return kind;
}

// The result is in carrier periods: FWI 4 gives 4096 * 16 + 49152 = 114688. Values above 14 are
// treated as 14.
std::uint64_t FrameWaitingTime(unsigned fwi) {
    constexpr std::uint64_t kAllowance = 49152; // delta FWT, in carrier periods
    return (std::uint64_t{4096} << (fwi > kMaxFwi ? kMaxFwi : fwi)) + kAllowance;
}

IsoDepBlock IsoDepLink::Decode(Direction direction, const Bytes& bytes, Decoded& out) {
    const IsoDepBlock kind = DecodeIsoDepBlock(bytes, out);
    const bool request = direction == Direction::Tx;
    if (kind == IsoDepBlock::Invalid) return kind;
    if (request && mFwi) out.answerWithin = FrameWaitingTime(*mFwi);
    if (kind != IsoDepBlock::I) {
        // A DESELECT ends the exchange, so half-built chains are dropped. R-blocks and WTX may
        // come in the middle of a chain and leave it alone.
        if (kind == IsoDepBlock::Deselect) Forget();
        return kind;
    }
    const std::uint8_t pcb = bytes[0];
    const std::size_t infAt = 1 + ((pcb & kPcbCid) ? 1 : 0) + ((pcb & kPcbNad) ? 1 : 0);
    // Each direction has its own chain, so an answer cannot mix with a command.
    Bytes& chain = mChains[request ? 0 : 1];
    const Bytes inf = SliceFrom(bytes, infAt);
    chain.insert(chain.end(), inf.begin(), inf.end());
    if (pcb & kPcbChaining) return kind;
    const Bytes whole = std::move(chain);
    // A moved-from vector has no promised content, so it is emptied before the next chain starts.
    chain.clear();
    const std::string text = request ? mApdu.Command(whole, out) : mApdu.Response(whole, out);
    // The NDEF text, if any, was added to the summary already: the APDU goes before it.
    const std::size_t ndef = out.summary.find("; NDEF: ");
    const std::string head = out.summary.substr(0, ndef);
    const std::string tail = ndef == std::string::npos ? "" : out.summary.substr(ndef);
    out.summary = head + ": " + text + tail;
    return kind;
}

void IsoDepLink::Forget() {
    for (Bytes& chain : mChains)
        chain.clear();
    mApdu.Forget();
}

std::string FrameSizeText(unsigned code) {
    if (code >= sizeof kFrameSizes / sizeof kFrameSizes[0]) return "RFU";
    return std::to_string(kFrameSizes[code]) + " bytes";
}

// 106 kbit/s has no bit of its own and is put in wherever a direction names no other rate. 0x91
// gives "same both ways, to reader 212, to tag 212 kbit/s".
std::string BitRateCapabilityText(std::uint8_t value) {
    const std::string toReader = SetFlags(kToReaderRates, value, "/");
    const std::string toTag = SetFlags(kToTagRates, value, "/");
    std::string text = (value & kSameRateBothWays) ? "same both ways, " : "";
    if (toReader.empty() && toTag.empty()) return text + "106 kbit/s only";
    text += "to reader " + (toReader.empty() ? std::string("106") : toReader);
    text += ", to tag " + (toTag.empty() ? std::string("106") : toTag);
    return text + " kbit/s";
}

// The mask keeps the index within the four rates.
std::string BitRateText(unsigned code) { return std::string(kBitRates[code & 0x3]) + " kbit/s"; }

std::string FwiText(unsigned fwi) {
    if (fwi > kMaxFwi) return std::to_string(fwi) + " (RFU)";
    // Multiplies before dividing to keep precision, which fits in 64 bits even for FWI 14. FWI 0
    // gives 302 us; FWI 4 gives 4833 us, shown as 4.8 ms. The allowance that FrameWaitingTime adds
    // is not part of it.
    const unsigned long long micros = (4096ULL << fwi) * 1000000ULL / kCarrierHz;
    if (micros < 1000) return std::to_string(fwi) + " (" + std::to_string(micros) + " us)";
    const unsigned long long tenths = micros / 100;
    return std::to_string(fwi) + " (" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
           " ms)";
}

} // namespace rf
