/*
 * Turns ISO15693 frames into named fields and a one-line summary, for both directions of the
 * exchange. A response doesn't say which command it answers, so decoding a request leaves its
 * code, option flag and block range in request_, and later responses are read against that.
 * DecodeRequest resets and fills this state, DecodeParams adds the block range, and the response
 * decoders only read it. Frames therefore have to be passed in the order they were exchanged. A
 * request too short for its command goes to ShowBytes with a summary that says so.
 */
#include "rf/DecodeSupport.h"
#include "rf/Dialogues.h"
#include "rf/Iso15693Tables.h"

namespace rf {
namespace {

using namespace iso15693;

// The request in flight, as far as its answer depends on it.
struct Request {
    // Stays false until a request with at least a flags byte and a command code has come by; code
    // means nothing before that.
    bool seen = false;
    std::uint8_t code = 0;
    bool option = false;
    unsigned firstBlock = 0;
    // Stays 1 for single-block commands, which send no count. It is never 0, so DecodeBlocks can
    // divide by it.
    unsigned blockCount = 1;
};

// Covers custom and proprietary codes alike, 0xA0 to 0xFF. The command table has no entries there,
// so callers test for them separately.
bool IsVendorCode(std::uint8_t code) { return code >= kFirstCustom; }

// Expects a code that passed IsVendorCode, since anything below 0xE0 is called custom: 0xA5 is a
// custom command, 0xE1 a proprietary one.
std::string VendorCommandName(std::uint8_t code) {
    return (code >= kFirstProprietary ? "proprietary command " : "custom command ") + Hex8(code);
}

std::string ManufacturerText(std::uint8_t code) {
    const char* name = ManufacturerName(code);
    return WithNote(Hex8(code), name ? name : "");
}

// "E0 07 02 11 58 39 A7 6D (Texas Instruments)", from the UID as sent.
std::string UidText(const Bytes& wire) {
    // The UID is sent lowest byte first, which puts the tag byte 0xE0 at index 7 and the maker's
    // code at index 6. The size test comes first to keep both indexes in range.
    const char* maker = wire.size() == kUidSize && wire[7] == kUidTag ? ManufacturerName(wire[6]) : nullptr;
    return WithNote(HexReversed(wire), maker ? maker : "");
}

// The inventory flag decides how bits 4 and 5 read: AFI and one slot with it, select and address
// without it. So 0x26 is high data rate, inventory and 1 slot, while 0x22 is high data rate and
// address.
std::string RequestFlagsText(std::uint8_t flags) {
    std::string notes = SetFlags(kCommonFlags, flags);
    if (flags & kFlagInventory) {
        AppendNote(notes, SetFlags(kInventoryFlags, flags));
        // The slots bit has a meaning when clear too, which a list of set flags can't show, so it
        // is spelled out here.
        AppendNote(notes, (flags & kFlagOneSlot) ? "1 slot" : "16 slots");
    } else {
        AppendNote(notes, SetFlags(kPlainFlags, flags));
    }
    return WithNote(Hex8(flags), notes);
}

// Looks in the table first, then at the custom range 0xA0 to 0xDF. Codes without a name keep their
// hex value in the text.
std::string ErrorText(std::uint8_t code) {
    if (const char* name = ErrorName(code)) return name;
    if (code >= kFirstCustomError && code <= kLastCustomError) return "custom error " + Hex8(code);
    return "unknown error code " + Hex8(code);
}

// Only the lowest bit decides the wording; the hex value keeps the other bits visible.
std::string SecurityText(std::uint8_t status) {
    return WithNote(Hex8(status), (status & kBlockLocked) ? "locked" : "not locked");
}

// The end is inclusive: first 4 and count 3 give "4-6". The count must be at least 1, as the
// unsigned subtraction would otherwise end before the start or wrap.
std::string BlockRange(unsigned first, unsigned count) {
    return count == 1 ? std::to_string(first)
                      : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Reads a block number, one byte or two with the protocol extension flag.
bool TakeBlockNumber(const Bytes& bytes, std::size_t& pos, std::uint8_t flags, unsigned& block) {
    const std::size_t width = (flags & kFlagExtension) ? 2 : 1;
    // pos moves only on success, past the one or two bytes read.
    if (bytes.size() < pos + width) return false;
    block = width == 2 ? Little16(bytes, pos) : bytes[pos];
    pos += width;
    return true;
}

class Iso15693Dialogue final : public Dialogue {
  public:
    Decoded Decode(const FrameView& frame) override {
        // The CRC has to come off first, because the decoders take everything up to the end of the
        // bytes as content.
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
    // After this, a response without the error flag is shown as unknown until another request is
    // decoded.
    void Forget() override { request_ = Request{}; }

  private:
    void DecodeRequest(const Bytes& bytes, Decoded& out);
    void DecodeInventory(const Bytes& bytes, Decoded& out) const;
    // Not const like the other helpers, because it stores the block range that the response
    // decoders need. It returns false when the bytes end before the command's parameters do.
    bool DecodeParams(Params params, const Bytes& bytes, std::size_t pos, Decoded& out, std::string& text);
    void DecodeResponse(const Bytes& bytes, Decoded& out) const;
    void DecodeBlocks(const Bytes& bytes, Decoded& out) const;
    void DecodeSystemInfo(const Bytes& bytes, Decoded& out) const;
    void DecodeSecurityStatus(const Bytes& bytes, Decoded& out) const;

    Request request_;
};

void Iso15693Dialogue::DecodeRequest(const Bytes& bytes, Decoded& out) {
    // Cleared before the length check, so that a truncated request can't leave the previous one
    // behind to explain the next response.
    request_ = Request{};
    if (bytes.size() < 2) return ShowBytes(out, "request truncated", bytes);
    const std::uint8_t flags = bytes[0];
    const std::uint8_t code = bytes[1];
    AddField(out, "flags", RequestFlagsText(flags));
    // Recorded before the parameters are read: if those turn out truncated, the response is still
    // matched to the command, with whatever block range was stored by then.
    request_.seen = true;
    request_.code = code;
    request_.option = (flags & kFlagOption) != 0;
    const Command* command = FindCommand(code);
    // Vendor codes are missing from the table as well but still have a known layout, so only the
    // remaining codes stop here.
    if (!command && !IsVendorCode(code)) {
        AddField(out, "command", Hex8(code));
        return ShowBytes(out, "unknown command " + Hex8(code), bytes);
    }
    const std::string name = command ? command->name : VendorCommandName(code);
    AddField(out, "command", WithNote(Hex8(code), name));
    // Inventory has its own layout, with an optional AFI and a mask where other commands have a
    // UID and parameters.
    if (code == kInventory) return DecodeInventory(bytes, out);
    std::size_t pos = 2;
    if (!command) {
        // Vendor commands carry a manufacturer code right after the command code, ahead of any
        // UID, so it must be consumed before the address check.
        if (pos >= bytes.size()) return ShowBytes(out, name + " (truncated)", bytes);
        AddField(out, "manufacturer", ManufacturerText(bytes[pos++]));
    }
    std::string where;
    // With the inventory flag set, these two bits mean one slot and AFI, so no UID may be taken on
    // their account.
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
    // Vendor parameters have no known layout; Params::None makes DecodeParams list whatever is
    // left as plain hex.
    if (!DecodeParams(command ? command->params : Params::None, bytes, pos, out, params))
        return ShowBytes(out, name + " (truncated)", bytes);
    out.summary = name + params + where;
}

void Iso15693Dialogue::DecodeInventory(const Bytes& bytes, Decoded& out) const {
    const std::uint8_t flags = bytes[0];
    std::size_t pos = 2;
    std::string notes = (flags & kFlagOneSlot) ? "1 slot" : "16 slots";
    // The AFI byte is there only when its flag is set, and it shifts the mask length and mask by
    // one.
    if (flags & kFlagAfi) {
        if (pos >= bytes.size()) return ShowBytes(out, "Inventory (truncated)", bytes);
        AddField(out, "afi", Hex8(bytes[pos]));
        AppendNote(notes, "AFI " + Hex8(bytes[pos++]));
    }
    if (pos >= bytes.size()) return ShowBytes(out, "Inventory (truncated)", bytes);
    const unsigned maskBits = bytes[pos++];
    // Rounds up to whole bytes: a 12-bit mask takes (12 + 7) / 8 = 2 bytes, and an empty mask
    // takes none.
    const std::size_t maskBytes = (maskBits + 7) / 8;
    if (bytes.size() < pos + maskBytes) return ShowBytes(out, "Inventory (truncated)", bytes);
    AddField(out, "mask length", std::to_string(maskBits));
    if (maskBits > 0) {
        AddField(out, "mask", HexReversed(Slice(bytes, pos, maskBytes)));
        AppendNote(notes, "mask " + Count(maskBits, "bit", "bits"));
    }
    out.summary = "Inventory (" + notes + ")";
}

// Reads what the command table says follows the header, starting at pos, and puts a short form in
// text for the summary. Bytes left over become a data field for write commands and a parameters
// field for the others.
bool Iso15693Dialogue::DecodeParams(Params params, const Bytes& bytes, std::size_t pos, Decoded& out,
                                    std::string& text) {
    const std::uint8_t flags = bytes[0];
    unsigned block = 0;
    switch (params) {
    case Params::None:
    case Params::Inventory:
        break;
    case Params::Block:
    case Params::BlockData:
        if (!TakeBlockNumber(bytes, pos, flags, block)) return false;
        request_.firstBlock = block;
        AddField(out, "block", std::to_string(block));
        text = " " + std::to_string(block);
        break;
    case Params::Blocks:
    case Params::BlocksData:
        // The || matters: pos is tested for the count byte only after TakeBlockNumber has moved it
        // past the block number.
        if (!TakeBlockNumber(bytes, pos, flags, block) || pos >= bytes.size()) return false;
        request_.firstBlock = block;
        // The count is sent as one less than the number of blocks, so 0x03 means 4 and 0xFF means
        // 256. The unsigned 1 keeps the sum from being cut to a byte.
        request_.blockCount = bytes[pos++] + 1U;
        AddField(out, "block", std::to_string(block));
        AddField(out, "blocks", std::to_string(request_.blockCount));
        text = " " + BlockRange(block, request_.blockCount);
        break;
    case Params::Afi:
    case Params::Dsfid:
        if (pos >= bytes.size()) return false;
        AddField(out, params == Params::Afi ? "afi" : "dsfid", Hex8(bytes[pos]));
        text = " " + Hex8(bytes[pos++]);
        break;
    }
    const Bytes rest = SliceFrom(bytes, pos);
    const bool carriesData = params == Params::BlockData || params == Params::BlocksData;
    // A write without any data is truncated, whereas for the other commands having nothing left is
    // normal.
    if (carriesData && rest.empty()) return false;
    if (!rest.empty()) AddField(out, carriesData ? "data" : "parameters", HexBytes(rest));
    return true;
}

void Iso15693Dialogue::DecodeResponse(const Bytes& bytes, Decoded& out) const {
    if (bytes.empty()) return ShowBytes(out, "response truncated", bytes);
    const std::uint8_t flags = bytes[0];
    AddField(out, "flags", WithNote(Hex8(flags), SetFlags(kResponseFlags, flags)));
    // Errors are handled before the request is looked at, as their layout is the same for every
    // command; they decode even when no request was seen.
    if (flags & kResponseError) {
        if (bytes.size() < 2) return ShowBytes(out, "error (truncated)", bytes);
        const std::string error = ErrorText(bytes[1]);
        AddField(out, "error", WithNote(Hex8(bytes[1]), error));
        out.summary = "error: " + error;
        return;
    }
    const Command* command = request_.seen ? FindCommand(request_.code) : nullptr;
    // Has to come before the null check below, since FindCommand finds no vendor codes and these
    // would end up as unknown responses.
    if (request_.seen && IsVendorCode(request_.code)) {
        out.summary = VendorCommandName(request_.code) + " response";
        if (bytes.size() > 1) AddField(out, "data", HexBytes(SliceFrom(bytes, 1)));
        return;
    }
    if (!command) return ShowBytes(out, "unknown response", bytes);
    switch (command->answer) {
    case Answer::Status:
        out.summary = std::string(command->name) + " ok";
        if (bytes.size() > 1) AddField(out, "data", HexBytes(SliceFrom(bytes, 1)));
        return;
    case Answer::Silent:
        return ShowBytes(out, std::string("unexpected response to ") + command->name, bytes);
    case Answer::Inventory: {
        // Flags, DSFID and the 8-byte UID make 10 bytes at least.
        if (bytes.size() < 2 + kUidSize) return ShowBytes(out, "Inventory response (truncated)", bytes);
        const Bytes uid = Slice(bytes, 2, kUidSize);
        AddField(out, "dsfid", Hex8(bytes[1]));
        AddField(out, "uid", UidText(uid));
        out.summary = "Inventory response: UID " + UidText(uid);
        return;
    }
    case Answer::Blocks:
        return DecodeBlocks(bytes, out);
    case Answer::SystemInfo:
        return DecodeSystemInfo(bytes, out);
    case Answer::SecurityStatus:
        return DecodeSecurityStatus(bytes, out);
    }
}

// Each block is its data, after its security status when the request had the option flag.
void Iso15693Dialogue::DecodeBlocks(const Bytes& bytes, Decoded& out) const {
    const Bytes data = SliceFrom(bytes, 1);
    const std::size_t count = request_.blockCount;
    const std::size_t status = request_.option ? 1 : 0;
    // The block size isn't sent, so it is derived from the length. With the option flag, 20 bytes
    // for 4 blocks give a stride of 5: one status byte and 4 data bytes.
    const std::size_t stride = data.size() / count;
    const std::string range = BlockRange(request_.firstBlock, request_.blockCount);
    // Refuses lengths that don't divide evenly and strides with no room for data after the status.
    // The first test also catches an empty answer, where the stride is 0.
    if (stride <= status || data.size() % count != 0) {
        AddField(out, "data", HexBytes(data));
        out.summary = "Block" + std::string(count == 1 ? " " : "s ") + range + " data (" +
                      Count(data.size(), "byte", "bytes") + ", not " + Count(count, "block", "blocks") + ")";
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string block = "block " + std::to_string(request_.firstBlock + i);
        if (status)
            AddField(out, "security " + std::to_string(request_.firstBlock + i),
                     SecurityText(data[i * stride]));
        AddField(out, block, HexBytes(Slice(data, i * stride + status, stride - status)));
    }
    if (count == 1) {
        std::string summary = "Block " + range + ": " + HexBytes(Slice(data, status, stride - status));
        // data[0] is the status byte only when the option flag was set, so status must be tested
        // first.
        out.summary = status && (data[0] & kBlockLocked) ? summary + " (locked)" : summary;
    } else {
        out.summary = "Blocks " + range + ": " + std::to_string(count) + " x " +
                      Count(stride - status, "byte", "bytes");
    }
}

void Iso15693Dialogue::DecodeSystemInfo(const Bytes& bytes, Decoded& out) const {
    const char* truncated = "System information (truncated)";
    if (bytes.size() < 2 + kUidSize) return ShowBytes(out, truncated, bytes);
    const std::uint8_t info = bytes[1];
    const Bytes uid = Slice(bytes, 2, kUidSize);
    AddField(out, "info flags", WithNote(Hex8(info), SetFlags(kInfoFlags, info)));
    AddField(out, "uid", UidText(uid));
    std::string summary = "System information: UID " + UidText(uid);
    std::size_t pos = 2 + kUidSize;
    // Adds up the optional fields before reading any, so the reads below need no checks of their
    // own. With all four flags set, this is 10 + 1 + 1 + 2 + 1 = 15 bytes.
    const std::size_t needed = pos + ((info & kInfoDsfid) ? 1 : 0) + ((info & kInfoAfi) ? 1 : 0) +
                               ((info & kInfoMemory) ? 2 : 0) + ((info & kInfoIcReference) ? 1 : 0);
    if (bytes.size() < needed) return ShowBytes(out, truncated, bytes);
    // The optional fields follow in this fixed order, and each one present moves pos for the next,
    // so these steps can't be rearranged.
    if (info & kInfoDsfid) AddField(out, "dsfid", Hex8(bytes[pos++]));
    if (info & kInfoAfi) AddField(out, "afi", Hex8(bytes[pos++]));
    if (info & kInfoMemory) {
        // Both values are sent as one less than they stand for, the block size in the low five
        // bits: 0x1B 0x03 means 28 blocks of 4 bytes.
        const unsigned blocks = bytes[pos] + 1U;
        const unsigned blockSize = (bytes[pos + 1] & 0x1FU) + 1U;
        pos += 2;
        AddField(out, "blocks", std::to_string(blocks));
        AddField(out, "block size", Count(blockSize, "byte", "bytes"));
        summary += ", " + std::to_string(blocks) + " blocks of " + Count(blockSize, "byte", "bytes");
    }
    if (info & kInfoIcReference) AddField(out, "ic reference", Hex8(bytes[pos++]));
    out.summary = summary;
}

void Iso15693Dialogue::DecodeSecurityStatus(const Bytes& bytes, Decoded& out) const {
    const Bytes status = SliceFrom(bytes, 1);
    const std::string range = BlockRange(request_.firstBlock, request_.blockCount);
    // One status byte per requested block is expected. With any other length, bytes can't be
    // assigned to block numbers, so they are shown as they came.
    if (status.size() != request_.blockCount) {
        AddField(out, "data", HexBytes(status));
        out.summary =
            "Security status of blocks " + range + " (" + Count(status.size(), "byte", "bytes") + ")";
        return;
    }
    for (std::size_t i = 0; i < status.size(); ++i)
        AddField(out, "block " + std::to_string(request_.firstBlock + i), SecurityText(status[i]));
    out.summary = "Security status of blocks " + range + ": " + HexBytes(status);
}

} // namespace

std::unique_ptr<Dialogue> MakeIso15693Dialogue() { return std::make_unique<Iso15693Dialogue>(); }

} // namespace rf
