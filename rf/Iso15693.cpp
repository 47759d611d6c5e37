/*
 * Turns ISO 15693 frames, one at a time, into named fields and a one-line summary. An answer does
 * not say which command it belongs to, so a request is first boiled down to a small record, and
 * the answers, EOFs and silences after it are read against that record. Frames therefore have to
 * come in the order they were sent. Block data gathers by byte address across several reads, so
 * that an NDEF message spread over many answers can be reported once it is complete and new.
 */
#include "rf/DecodeSupport.h"
#include "rf/Dialogues.h"
#include "rf/Iso15693Tables.h"
#include "rf/Ndef.h"
#include "rf/TagTables.h"

namespace rf {
namespace {

using namespace iso15693;

// The request in flight, as far as its answer depends on it.
struct Request {
    // Stays false until a request of at least two bytes was read. While it is false the other
    // members are mere defaults, and no answer is interpreted by them.
    bool seen = false;
    std::uint8_t code = 0;
    std::uint8_t maker = 0; // of a custom or proprietary command
    bool option = false;
    bool extension = false; // the protocol extension flag
    unsigned firstBlock = 0;
    // The single-block commands set only firstBlock and rely on this default of one. DecodeBlocks
    // divides by it, so it must not become zero.
    unsigned blockCount = 1;
    bool answersAfterEof = false; // a write or lock with the option flag...
    bool eofSent = false;         // ...and whether the EOF it waits for came
    bool sixteenSlots = false;    // an inventory of 16 slots...
    unsigned slot = 0;            // ...and the slot an answer now comes in
};

// A Type 5 tag's capability container: its magic byte and size.
constexpr std::uint8_t kCcMagic = 0xE1;
constexpr std::uint8_t kCcMagicTwoByteAddress = 0xE2;
constexpr std::size_t kShortCc = 4;
// Length of the container when its byte 2 is zero; the NDEF TLV then starts at byte 8 instead of
// byte 4.
constexpr std::size_t kLongCc = 8;

// Has no upper bound, so the proprietary codes from 0xE0 on count as well as the custom ones.
bool IsVendorCode(std::uint8_t code) { return code >= kFirstCustom; }

std::string VendorKind(std::uint8_t code) { return code >= kFirstProprietary ? "proprietary" : "custom"; }

// Code and maker are looked up together because makers reuse codes: 0xB2 is "Get Random Number"
// for maker 0x04 but "Lock Sector" for maker 0x02. Without a maker, or without a table row, only
// the kind and the code are given.
std::string VendorCommandText(std::uint8_t code, std::optional<std::uint8_t> maker) {
    const char* name = maker ? VendorCommandName(*maker, code) : nullptr;
    const std::string plain = VendorKind(code) + " command " + Hex8(code);
    if (!name) return plain;
    const char* makerName = ManufacturerName(*maker);
    return std::string(name) + " (" + (makerName ? std::string(makerName) + " " : "") + plain + ")";
}

std::string ManufacturerText(std::uint8_t code) {
    const char* name = ManufacturerName(code);
    return WithNote(Hex8(code), name ? name : "");
}

// "E0 07 02 11 58 39 A7 6D (Texas Instruments)", from the UID as sent.
std::string UidText(const Bytes& wire) {
    // The UID travels low byte first, so its top byte is wire[7] and the maker code is wire[6].
    // The size test has to stay in front, as it guards both indexes.
    const char* maker = wire.size() == kUidSize && wire[7] == kUidTag ? ManufacturerName(wire[6]) : nullptr;
    return WithNote(HexReversed(wire), maker ? maker : "");
}

// Gives the tag's identity with the UID turned round to reading order, and a general type name
// when the UID matches no known type.
TagSeen TagOf(const Bytes& wire) {
    const std::string type = tags::Iso15693Type(wire);
    return TagSeen{HexReversed(wire), type.empty() ? "ISO15693 tag" : type};
}

// The inventory bit decides how bits 4 to 6 are read. 0x26 is an inventory with 1 slot, while
// 0x22, which lacks only the inventory bit, has the same bit 5 read as "address".
std::string RequestFlagsText(std::uint8_t flags) {
    std::string notes = SetFlags(kCommonFlags, flags);
    if (flags & kFlagInventory) {
        AppendNote(notes, SetFlags(kInventoryFlags, flags));
        // Both states of this bit say something, a clear one meaning 16 slots, so it is worded
        // here and not through the flag rows.
        AppendNote(notes, (flags & kFlagOneSlot) ? "1 slot" : "16 slots");
    } else {
        AppendNote(notes, SetFlags(kPlainFlags, flags));
    }
    return WithNote(Hex8(flags), notes);
}

std::string ErrorText(std::uint8_t code) {
    if (const char* name = ErrorName(code)) return name;
    // Custom codes run from 0xA0 to 0xDF. The named codes all lie below that range, so the two
    // tests cannot compete.
    if (code >= kFirstCustomError && code <= kLastCustomError) return "custom error " + Hex8(code);
    return "unknown error code " + Hex8(code);
}

// Only bit 0 decides the wording; other bits show up in the hex value alone.
std::string SecurityText(std::uint8_t status) {
    return WithNote(Hex8(status), (status & kBlockLocked) ? "locked" : "not locked");
}

// The last block is included: first 4 with count 3 gives "4-6". The count must be at least 1, or
// the end would fall before the start.
std::string BlockRange(unsigned first, unsigned count) {
    return count == 1 ? std::to_string(first)
                      : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Reads a block number of `width` bytes, low byte first.
bool TakeNumber(const Bytes& bytes, std::size_t& pos, std::size_t width, unsigned& number) {
    // On failure neither pos nor number is changed. Only widths 1 and 2 make sense: another width
    // would still read a single byte but move pos by the full width.
    if (bytes.size() < pos + width) return false;
    number = width == 2 ? Little16(bytes, pos) : bytes[pos];
    pos += width;
    return true;
}

class Iso15693Dialogue final : public Dialogue {
  public:
    Decoded Decode(const FrameView& frame) override {
        // EOF and silence carry no bytes, so they leave before the CRC is split off and are
        // explained from the stored request alone.
        switch (frame.kind) {
        case FrameKind::Frame:
            break;
        case FrameKind::Eof:
            return DecodeEof();
        case FrameKind::Silence:
            return DecodeSilence();
        }
        // The decoders below judge truncation and work out block sizes from the number of bytes
        // they get, so the CRC has to come off first.
        Body body = SplitCrc(frame, CrcKind::B, true);
        Decoded out;
        out.crc = body.crc;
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
    // After this an answer reads as unknown and an EOF as a plain one, until the next request
    // arrives.
    void Forget() override { mRequest = Request{}; }

  private:
    Decoded DecodeEof();
    Decoded DecodeSilence() const;
    void DecodeRequest(const Bytes& bytes, Decoded& out);
    void DecodeInventory(const Bytes& bytes, Decoded& out);
    bool DecodeParams(Params params, const Bytes& bytes, std::size_t pos, Decoded& out, std::string& text);
    void DecodeResponse(const Bytes& bytes, Decoded& out);
    void DecodeBlocks(const Bytes& bytes, Decoded& out);
    void DecodeSystemInfo(const Bytes& bytes, bool extended, Decoded& out) const;
    void DecodeSecurityStatus(const Bytes& bytes, Decoded& out) const;
    void ReadNdef(Decoded& out);
    std::string CommandName() const;

    // Replaced by each request, moved on by EOFs, and only read by the answers and silences.
    Request mRequest;
    ndef::Memory mMemory; // a Type 5 tag's blocks as read, by byte
    ndef::Reported mReported;
};

// Works from the stored request, so it also serves frames that come later. A vendor request cut
// off before its maker leaves maker 0, which has no row in the vendor table, so the plain wording
// results.
std::string Iso15693Dialogue::CommandName() const {
    if (const Command* command = FindCommand(mRequest.code)) return command->name;
    return VendorCommandText(mRequest.code, mRequest.maker);
}

// An EOF alone opens the next slot of an inventory, or asks a write or lock
// sent with the option flag for its answer.
Decoded Iso15693Dialogue::DecodeEof() {
    Decoded out = PlainEof();
    if (!mRequest.seen) return out;
    out.command = CommandName();
    // The request itself opens slot 0, so EOFs open slots 1 to 15. In slot 15 the test 15 + 1 < 16
    // fails, and a further EOF is reported as a plain one.
    if (mRequest.sixteenSlots && mRequest.slot + 1 < kSlots) {
        ++mRequest.slot;
        AddField(out, "slot", std::to_string(mRequest.slot));
        out.summary = "End of frame: slot " + std::to_string(mRequest.slot) + " of " + std::to_string(kSlots);
    } else if (mRequest.answersAfterEof && !mRequest.eofSent) {
        // Remembered so that a second EOF is plain again and silence from here on no longer counts
        // as expected.
        mRequest.eofSent = true;
        out.summary = "End of frame: the answer to " + CommandName() + " asked for";
    } else {
        // The command was filled in ahead for the two cases above; an EOF that does neither
        // belongs to no command.
        out.command.clear();
    }
    return out;
}

// Silence is the answer to Stay Quiet, to an empty slot, and to a write with
// the option flag until its EOF.
Decoded Iso15693Dialogue::DecodeSilence() const {
    Decoded out = PlainSilence();
    const Command* command = mRequest.seen ? FindCommand(mRequest.code) : nullptr;
    // The table decides this, so Challenge is covered as well as Stay Quiet.
    if (command && command->answer == Answer::Silent) {
        out.summary = "no response (expected after " + std::string(command->name) + ")";
        out.silenceExpected = true;
    } else if (mRequest.sixteenSlots) {
        out.summary = "no response in slot " + std::to_string(mRequest.slot);
        out.silenceExpected = true;
    } else if (mRequest.answersAfterEof && !mRequest.eofSent) {
        out.summary = "no response (the answer waits for the EOF)";
        out.silenceExpected = true;
    }
    // Silence with no known request, or where an answer was due, goes out just as PlainSilence
    // made it.
    return out;
}

// Flags and code sit at fixed places; after them pos walks over maker, UID and parameters in the
// order they are sent. The record is filled along the way, so even a request cut short later can
// be matched with its answer.
void Iso15693Dialogue::DecodeRequest(const Bytes& bytes, Decoded& out) {
    // Cleared before the length test, so that an old slot, block range or option flag cannot
    // colour the answer to this request, however short it is.
    mRequest = Request{};
    if (bytes.size() < 2) return ShowBytes(out, "request truncated", bytes);
    const std::uint8_t flags = bytes[0];
    const std::uint8_t code = bytes[1];
    AddField(out, "flags", RequestFlagsText(flags));
    mRequest.seen = true;
    mRequest.code = code;
    mRequest.option = (flags & kFlagOption) != 0;
    mRequest.extension = (flags & kFlagExtension) != 0;
    const Command* command = FindCommand(code);
    // A code such as 0x40 is in neither the table nor the vendor range, so its layout is unknown.
    // The record still counts as seen, and its answer becomes "unknown response".
    if (!command && !IsVendorCode(code)) {
        AddField(out, "command", Hex8(code));
        return ShowBytes(out, "unknown command " + Hex8(code), bytes);
    }
    std::size_t pos = 2;
    std::optional<std::uint8_t> maker;
    // The maker is only peeked at, because the command's name depends on it; pos moves past it
    // further down, once it is known to be there.
    if (!command && pos < bytes.size()) maker = bytes[pos];
    const std::string name = command ? command->name : VendorCommandText(code, maker);
    AddField(out, "command", WithNote(Hex8(code), name));
    out.command = name;
    mRequest.answersAfterEof = command && command->answersAfterEof && mRequest.option;
    // An inventory has no UID and a layout of its own, so it must leave before the address and
    // select bits are looked at.
    if (code == kInventory) return DecodeInventory(bytes, out);
    if (!command) {
        if (!maker) return ShowBytes(out, name + " (truncated)", bytes);
        mRequest.maker = *maker;
        AddField(out, "manufacturer", ManufacturerText(bytes[pos++]));
    }
    std::string where;
    // With the inventory flag these two bits mean AFI and one slot, hence the test. When both
    // address and select are set, the address wins.
    if (!(flags & kFlagInventory) && (flags & kFlagAddress)) {
        if (bytes.size() < pos + kUidSize) return ShowBytes(out, name + " (truncated)", bytes);
        const Bytes uid = Slice(bytes, pos, kUidSize);
        pos += kUidSize;
        AddField(out, "uid", UidText(uid));
        where = " (addressed " + HexReversed(uid) + ")";
    } else if (!(flags & kFlagInventory) && (flags & kFlagSelect)) {
        where = " (selected)";
    }
    std::string params;
    // Vendor commands have no known layout. Params::None lets whatever follows the maker and the
    // UID appear as "parameters".
    if (!DecodeParams(command ? command->params : Params::None, bytes, pos, out, params))
        return ShowBytes(out, name + " (truncated)", bytes);
    // Flags 0x12, code 0x23 and parameters 04 03 give "Read Multiple Blocks 4-7 (selected)".
    out.summary = name + params + where;
}

void Iso15693Dialogue::DecodeInventory(const Bytes& bytes, Decoded& out) {
    const std::uint8_t flags = bytes[0];
    std::size_t pos = 2;
    // The slot is still 0 from the reset in DecodeRequest; DecodeEof counts it up from there.
    mRequest.sixteenSlots = (flags & kFlagOneSlot) == 0;
    std::string notes = mRequest.sixteenSlots ? "16 slots" : "1 slot";
    if (flags & kFlagAfi) {
        if (pos >= bytes.size()) return ShowBytes(out, "Inventory (truncated)", bytes);
        AddField(out, "afi", Hex8(bytes[pos]));
        AppendNote(notes, "AFI " + Hex8(bytes[pos++]));
    }
    if (pos >= bytes.size()) return ShowBytes(out, "Inventory (truncated)", bytes);
    const unsigned maskBits = bytes[pos++];
    // The mask length is in bits and rounds up to whole bytes: 12 bits take (12 + 7) / 8 = 2
    // bytes, and 0 bits take none.
    const std::size_t maskBytes = (maskBits + 7) / 8;
    if (bytes.size() < pos + maskBytes) return ShowBytes(out, "Inventory (truncated)", bytes);
    AddField(out, "mask length", std::to_string(maskBits));
    if (maskBits > 0) {
        AddField(out, "mask", HexReversed(Slice(bytes, pos, maskBytes)));
        AppendNote(notes, "mask " + Count(maskBits, "bit", "bits"));
    }
    out.summary = "Inventory (" + notes + ")";
}

// Stores the block range in mRequest for the answer and leaves in text what the summary shows
// after the name. False means the request ended too early; fields added up to that point stay in
// out.
bool Iso15693Dialogue::DecodeParams(Params params, const Bytes& bytes, std::size_t pos, Decoded& out,
                                    std::string& text) {
    // The range test relies on the four Ext block layouts standing side by side in the enum. A new
    // layout put between them would get two-byte block numbers too.
    const std::size_t width =
        (params >= Params::ExtBlock && params <= Params::ExtBlocksData) || mRequest.extension ? 2 : 1;
    unsigned block = 0;
    switch (params) {
    case Params::None:
    case Params::Inventory:
    case Params::Data:
        break;
    case Params::Block:
    case Params::BlockData:
    case Params::ExtBlock:
    case Params::ExtBlockData:
        if (!TakeNumber(bytes, pos, width, block)) return false;
        mRequest.firstBlock = block;
        AddField(out, "block", std::to_string(block));
        text = " " + std::to_string(block);
        break;
    case Params::Blocks:
    case Params::BlocksData:
    case Params::ExtBlocks:
    case Params::ExtBlocksData: {
        // The count (one less than the blocks) is one byte, or two in the extended commands.
        const std::size_t countWidth = params >= Params::ExtBlock ? 2 : 1;
        unsigned count = 0;
        // The two widths are independent: Read Multiple Blocks with the extension flag has two
        // bytes of block number but one byte of count.
        if (!TakeNumber(bytes, pos, width, block) || !TakeNumber(bytes, pos, countWidth, count)) return false;
        mRequest.firstBlock = block;
        // A count of 0 means one block and 0xFF means 256, so the stored count is never zero.
        mRequest.blockCount = count + 1U;
        AddField(out, "block", std::to_string(block));
        AddField(out, "block count", std::to_string(mRequest.blockCount));
        text = " " + BlockRange(block, mRequest.blockCount);
        break;
    }
    case Params::Afi:
    case Params::Dsfid:
    case Params::InfoRequest:
        if (pos >= bytes.size()) return false;
        AddField(out,
                 params == Params::Afi     ? "afi"
                 : params == Params::Dsfid ? "dsfid"
                                           : "information asked",
                 Hex8(bytes[pos]));
        if (params != Params::InfoRequest) text = " " + Hex8(bytes[pos]);
        ++pos;
        break;
    }
    const Bytes rest = SliceFrom(bytes, pos);
    const bool carriesData = params == Params::BlockData || params == Params::BlocksData ||
                             params == Params::ExtBlockData || params == Params::ExtBlocksData;
    // A write whose block number is complete but which brings no data is still cut short.
    if (carriesData && rest.empty()) return false;
    // Bytes the layout does not account for are shown as "parameters" and not dropped, for
    // instance any that follow Stay Quiet.
    if (!rest.empty())
        AddField(out, carriesData || params == Params::Data ? "data" : "parameters", HexBytes(rest));
    return true;
}

void Iso15693Dialogue::DecodeResponse(const Bytes& bytes, Decoded& out) {
    if (bytes.empty()) return ShowBytes(out, "response truncated", bytes);
    const std::uint8_t flags = bytes[0];
    AddField(out, "flags", WithNote(Hex8(flags), SetFlags(kResponseFlags, flags)));
    // An error looks the same after every command, so it is handled before the request matters,
    // and even when none was seen.
    if (flags & kResponseError) {
        if (bytes.size() < 2) return ShowBytes(out, "error (truncated)", bytes);
        const std::string error = ErrorText(bytes[1]);
        AddField(out, "error", WithNote(Hex8(bytes[1]), error));
        out.summary = "error: " + error;
        return;
    }
    const Command* command = mRequest.seen ? FindCommand(mRequest.code) : nullptr;
    // FindCommand knows no vendor codes, so this has to come before the test for a missing
    // command, which would call these answers unknown.
    if (mRequest.seen && IsVendorCode(mRequest.code)) {
        out.summary = CommandName() + " response";
        if (bytes.size() > 1) AddField(out, "data", HexBytes(SliceFrom(bytes, 1)));
        return;
    }
    if (!command) return ShowBytes(out, "unknown response", bytes);
    // Each case returns and there is no default. A new kind of Answer needs its own case here, or
    // its frames leave without a summary.
    switch (command->answer) {
    case Answer::Status:
        out.summary = std::string(command->name) + " ok";
        if (bytes.size() > 1) AddField(out, "data", HexBytes(SliceFrom(bytes, 1)));
        return;
    case Answer::Data:
        out.summary = std::string(command->name) + " response";
        if (bytes.size() > 1) AddField(out, "data", HexBytes(SliceFrom(bytes, 1)));
        return;
    case Answer::Silent:
        return ShowBytes(out, std::string("unexpected response to ") + command->name, bytes);
    case Answer::Inventory: {
        // Flags, DSFID and the eight UID bytes make at least 10 bytes.
        if (bytes.size() < 2 + kUidSize) return ShowBytes(out, "Inventory response (truncated)", bytes);
        const Bytes uid = Slice(bytes, 2, kUidSize);
        AddField(out, "dsfid", Hex8(bytes[1]));
        AddField(out, "uid", UidText(uid));
        std::string slot;
        if (mRequest.sixteenSlots) {
            AddField(out, "slot", std::to_string(mRequest.slot));
            slot = " (slot " + std::to_string(mRequest.slot) + ")";
        }
        out.summary = "Inventory response" + slot + ": UID " + UidText(uid);
        out.tag = TagOf(uid);
        return;
    }
    case Answer::Blocks:
        return DecodeBlocks(bytes, out);
    case Answer::SystemInfo:
    case Answer::ExtSystemInfo:
        return DecodeSystemInfo(bytes, command->answer == Answer::ExtSystemInfo, out);
    case Answer::SecurityStatus:
        return DecodeSecurityStatus(bytes, out);
    }
}

// Each block is its data, after its security status when the request had the option flag.
void Iso15693Dialogue::DecodeBlocks(const Bytes& bytes, Decoded& out) {
    const Bytes data = SliceFrom(bytes, 1);
    const std::size_t count = mRequest.blockCount;
    const std::size_t status = mRequest.option ? 1 : 0;
    // The answer does not tell the block size, so it follows from the length: 20 bytes for 4
    // blocks make a stride of 5, which with the option flag is 1 status byte and 4 data bytes.
    const std::size_t stride = data.size() / count;
    const std::string range = BlockRange(mRequest.firstBlock, mRequest.blockCount);
    // Catches an empty answer, one with status bytes alone, and a length that does not divide
    // evenly, such as 18 bytes for 4 blocks. Such data is shown raw and kept out of the memory,
    // where it would land at wrong addresses.
    if (stride <= status || data.size() % count != 0) {
        AddField(out, "data", HexBytes(data));
        out.summary = "Block" + std::string(count == 1 ? " " : "s ") + range + " data (" +
                      Count(data.size(), "byte", "bytes") + ", not " + Count(count, "block", "blocks") + ")";
        return;
    }
    const std::size_t size = stride - status;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string block = "block " + std::to_string(mRequest.firstBlock + i);
        if (status)
            AddField(out, "security " + std::to_string(mRequest.firstBlock + i),
                     SecurityText(data[i * stride]));
        const Bytes blockData = Slice(data, i * stride + status, size);
        AddField(out, block, HexBytes(blockData));
        // The memory counts in bytes: with 4-byte blocks, block 5 goes to address 20.
        mMemory.Put((mRequest.firstBlock + i) * size, blockData);
    }
    if (count == 1) {
        std::string summary = "Block " + range + ": " + HexBytes(Slice(data, status, size));
        out.summary = status && (data[0] & kBlockLocked) ? summary + " (locked)" : summary;
    } else {
        out.summary = "Blocks " + range + ": " + std::to_string(count) + " x " + Count(size, "byte", "bytes");
    }
    // Comes after all blocks are stored, so that a message completed by this very answer is
    // reported with it.
    ReadNdef(out);
}

// A Type 5 tag keeps its capability container in its first bytes and the
// NDEF TLV right after it.
void Iso15693Dialogue::ReadNdef(Decoded& out) {
    // Does nothing until the first four bytes have been read, which may take more than one answer
    // when blocks are small.
    const std::optional<Bytes> cc = mMemory.Get(0, kShortCc);
    if (!cc || ((*cc)[0] != kCcMagic && (*cc)[0] != kCcMagicTwoByteAddress)) return;
    const std::size_t ccSize = (*cc)[2] == 0 ? kLongCc : kShortCc;
    // Shown only for reads that start at block 0, so that reading on through the tag does not
    // repeat it with every answer.
    if (mRequest.firstBlock == 0) {
        const std::size_t size =
            (*cc)[2] == 0 ? (mMemory.Get(6, 2) ? Little16(*mMemory.Get(6, 2), 0) : 0) : (*cc)[2];
        // Byte 1 holds the version in its top two bit pairs, so 0x40 is version 1.0. Size is
        // counted in units of eight bytes: 0x20 in byte 2 means 256 bytes.
        AddField(out, "capability container",
                 HexBytes(*cc) + " (version " + std::to_string((*cc)[1] >> 6) + "." +
                     std::to_string(((*cc)[1] >> 4) & 0x3) + ", " + std::to_string(size * 8U) +
                     " bytes of data)");
    }
    const std::optional<Bytes> message = mMemory.TlvMessage(ccSize);
    // Reading the same blocks again finds the same message, and IsNew keeps it from being reported
    // each time.
    if (message && mReported.IsNew(*message)) ndef::AddMessage(out, *message);
}

// Flags, information flags, UID, then what the flags announce. With the
// protocol extension flag (and always in the extended command) the block
// count takes two bytes.
void Iso15693Dialogue::DecodeSystemInfo(const Bytes& bytes, bool extended, Decoded& out) const {
    const char* truncated = "System information (truncated)";
    if (bytes.size() < 2 + kUidSize) return ShowBytes(out, truncated, bytes);
    const std::uint8_t info = bytes[1];
    const Bytes uid = Slice(bytes, 2, kUidSize);
    AddField(out, "info flags", WithNote(Hex8(info), SetFlags(extended ? kExtInfoFlags : kInfoFlags, info)));
    AddField(out, "uid", UidText(uid));
    std::string summary = "System information: UID " + UidText(uid);
    std::size_t pos = 2 + kUidSize;
    const std::size_t countWidth = extended || mRequest.extension ? 2 : 1;
    // The full length is summed up before any optional field is read, so the reads below need no
    // tests of their own. With all four low bits set and a one-byte count that is 10 + 1 + 1 + 2 +
    // 1 = 15 bytes.
    const std::size_t needed = pos + ((info & kInfoDsfid) ? 1 : 0) + ((info & kInfoAfi) ? 1 : 0) +
                               ((info & kInfoMemory) ? countWidth + 1 : 0) +
                               ((info & kInfoIcReference) ? 1 : 0);
    if (bytes.size() < needed) return ShowBytes(out, truncated, bytes);
    // These tests must keep the order in which the fields are sent, as each one moves pos on to
    // the next.
    if (info & kInfoDsfid) AddField(out, "dsfid", Hex8(bytes[pos++]));
    if (info & kInfoAfi) AddField(out, "afi", Hex8(bytes[pos++]));
    if (info & kInfoMemory) {
        // Block count and block size are both sent as one less than their value: 3F 03 means 64
        // blocks of 4 bytes. The size uses only the low five bits of its byte.
        const unsigned blocks = (countWidth == 2 ? Little16(bytes, pos) : bytes[pos]) + 1U;
        pos += countWidth;
        const unsigned blockSize = (bytes[pos++] & 0x1FU) + 1U;
        AddField(out, "block count", std::to_string(blocks));
        AddField(out, "block size", Count(blockSize, "byte", "bytes"));
        summary += ", " + std::to_string(blocks) + " blocks of " + Count(blockSize, "byte", "bytes");
    }
    if (info & kInfoIcReference) AddField(out, "ic reference", Hex8(bytes[pos++]));
    // The upper information flags of the extended command are named but their fields are not taken
    // apart; those bytes end up here.
    if (pos < bytes.size()) AddField(out, "more", HexBytes(SliceFrom(bytes, pos)));
    out.summary = summary;
    out.tag = TagOf(uid);
}

void Iso15693Dialogue::DecodeSecurityStatus(const Bytes& bytes, Decoded& out) const {
    const Bytes status = SliceFrom(bytes, 1);
    const std::string range = BlockRange(mRequest.firstBlock, mRequest.blockCount);
    // One status byte per block is expected. With any other number the bytes cannot be matched to
    // blocks, so they are shown raw.
    if (status.size() != mRequest.blockCount) {
        AddField(out, "data", HexBytes(status));
        out.summary =
            "Security status of blocks " + range + " (" + Count(status.size(), "byte", "bytes") + ")";
        return;
    }
    for (std::size_t i = 0; i < status.size(); ++i)
        AddField(out, "block " + std::to_string(mRequest.firstBlock + i), SecurityText(status[i]));
    out.summary = "Security status of blocks " + range + ": " + HexBytes(status);
}

} // namespace

// The class is local to this file, so this is the way to get one. Each call gives the caller a
// dialogue of its own, with no request or blocks yet.
std::unique_ptr<Dialogue> MakeIso15693Dialogue() { return std::make_unique<Iso15693Dialogue>(); }

} // namespace rf
