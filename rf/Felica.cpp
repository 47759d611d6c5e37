#include "rf/DecodeSupport.h"
#include "rf/Dialogues.h"
#include "rf/FelicaTables.h"
#include "rf/Ndef.h"
#include "rf/NfcDep.h"
#include "rf/TagTables.h"

namespace rf {
namespace {

using namespace felica;

// Reads a frame front to back, refusing to go past its end.
class Cursor {
  public:
    Cursor(const Bytes& bytes, std::size_t pos) : mBytes(bytes), mPos(pos) {}
    bool Take(std::size_t count, Bytes& out) {
        if (mBytes.size() < mPos || mBytes.size() - mPos < count) return false;
        out = Slice(mBytes, mPos, count);
        mPos += count;
        return true;
    }
    bool Byte(std::uint8_t& out) {
        Bytes one;
        if (!Take(1, one)) return false;
        out = one[0];
        return true;
    }
    Bytes Rest() const { return SliceFrom(mBytes, mPos); }

  private:
    const Bytes& mBytes;
    std::size_t mPos;
};

// 2-byte codes, low byte first (service and node codes) or high byte first (system codes).
std::string CodeList(const Bytes& bytes, bool highFirst) {
    std::string text;
    // Stops before an odd last byte. The bytes 0F 09 read 0x090F low byte first and 0x0F09 high
    // byte first.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto value =
            static_cast<std::uint16_t>(highFirst ? (bytes[i] << 8) | bytes[i + 1] : Little16(bytes, i));
        AppendNote(text, Hex16(value));
    }
    return text;
}

std::string StatusText(std::uint8_t flag1, std::uint8_t flag2) {
    // Only the second flag is looked up; without a name the two hex values stand alone.
    const char* name = StatusName(flag2);
    return Hex8(flag1) + " " + Hex8(flag2) + (name ? std::string(" (") + name + ")" : "");
}

// What a read asked for, to read its answer by; and the memory of a Type 3
// tag as it is read.
struct Exchange {
    std::vector<unsigned> readBlocks;
    ndef::Memory memory;
    ndef::Reported reported;
};

// A Type 3 tag's attribute information block: the NDEF message's length in
// bytes 11-13, after it the blocks that hold it.
constexpr std::size_t kAttributeLength = 11;

// The block list: 2-byte elements (flag, block) or 3-byte ones (flag, block low, block high).
bool TakeBlockList(Cursor& cursor, unsigned count, std::string& text, std::vector<unsigned>& numbers) {
    for (unsigned i = 0; i < count; ++i) {
        std::uint8_t head = 0;
        Bytes number;
        if (!cursor.Byte(head) || !cursor.Take((head & kTwoByteBlockElement) ? 1 : 2, number)) return false;
        const unsigned block = number.size() == 1 ? number[0] : Little16(number, 0);
        numbers.push_back(block);
        std::string element = std::to_string(block);
        if (head & 0x0F) element = "service " + std::to_string(head & 0x0F) + ":" + element;
        AppendNote(text, element);
    }
    return true;
}

// Service count and codes, then block count and list: the head of Read and Write Without Encryption.
bool TakeServicesAndBlocks(Cursor& cursor, Decoded& out, unsigned& blocks, std::string& detail,
                           std::vector<unsigned>& numbers) {
    std::uint8_t services = 0;
    std::uint8_t count = 0;
    Bytes codes;
    std::string list;
    if (!cursor.Byte(services) || !cursor.Take(2U * services, codes)) return false;
    if (!cursor.Byte(count) || !TakeBlockList(cursor, count, list, numbers)) return false;
    AddField(out, "services", CodeList(codes, false));
    AddField(out, "blocks", list);
    blocks = count;
    detail = " (" + Count(services, "service", "services") + ", " + Count(count, "block", "blocks") + ")";
    return true;
}

// The return value tells whether both flags were present, ok whether the first is zero: an error
// status is still a complete decode.
bool DecodeStatus(Cursor& cursor, Decoded& out, std::string& detail, bool& ok) {
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    if (!cursor.Byte(flag1) || !cursor.Byte(flag2)) return false;
    AddField(out, "status", StatusText(flag1, flag2));
    ok = flag1 == 0x00;
    detail = ok ? " ok" : ": error " + StatusText(flag1, flag2);
    return true;
}

bool DecodePolling(Cursor& cursor, Decoded& out, std::string& detail) {
    Bytes system;
    std::uint8_t request = 0;
    std::uint8_t slot = 0;
    if (!cursor.Take(2, system) || !cursor.Byte(request) || !cursor.Byte(slot)) return false;
    const char* requestName = FindName(kRequestCodes, request);
    // The byte holds one less than the number of slots: 0x00 gives 1 slot and 0x0F gives 16. The
    // sum is wider than a byte, so 0xFF gives 256.
    const std::string slots = Count(slot + 1U, "slot", "slots");
    const std::string code = Hex16(static_cast<std::uint16_t>((system[0] << 8) | system[1]));
    AddField(out, "system code", code);
    AddField(out, "request", WithNote(Hex8(request), requestName ? requestName : "RFU"));
    AddField(out, "time slot", WithNote(Hex8(slot), slots));
    detail = " (system code " + code.substr(2) + ", " + slots + ")";
    return true;
}

void ReadNdef(Exchange& exchange, Decoded& out) {
    const std::optional<Bytes> attributes = exchange.memory.Get(0, kBlockSize);
    if (!attributes) return;
    const Bytes& a = *attributes;
    const std::size_t length = (std::size_t{a[kAttributeLength]} << 16) |
                               (std::size_t{a[kAttributeLength + 1]} << 8) | a[kAttributeLength + 2];
    const std::optional<Bytes> message = exchange.memory.Get(kBlockSize, length);
    if (message && exchange.reported.IsNew(*message)) ndef::AddMessage(out, *message);
}

bool DecodeLayout(Layout layout, bool response, const Bytes& bytes, Decoded& out, std::string& detail,
                  Exchange& exchange) {
    Cursor cursor(bytes, 2);
    if (layout == Layout::Polling) return DecodePolling(cursor, out, detail);
    Bytes idm;
    if (!cursor.Take(kIdSize, idm)) return false;
    AddField(out, "idm", HexBytes(idm));
    std::uint8_t value = 0;
    Bytes data;
    unsigned blocks = 0;
    bool ok = false;
    switch (layout) {
    case Layout::Polling:
    case Layout::Plain:
        break;
    case Layout::PollingAnswer: {
        if (!cursor.Take(kIdSize, data)) return false;
        const char* ic = tags::FelicaIcType(data[1]);
        AddField(out, "pmm", WithNote(HexBytes(data), ic ? ic : ""));
        detail = ": IDm " + HexBytes(idm);
        const std::string icName = ic ? ic : "";
        out.tag = TagSeen{HexBytes(idm), !ic                              ? "FeliCa tag"
                                         : icName.rfind("FeliCa", 0) == 0 ? "Sony " + icName
                                                                          : "Sony FeliCa " + icName};
        break;
    }
    case Layout::Nodes:
    case Layout::SystemCodes:
        if (!cursor.Byte(value) || !cursor.Take(2U * value, data)) return false;
        AddField(out,
                 layout == Layout::SystemCodes ? "system codes"
                 : response                    ? "key versions"
                                               : "nodes",
                 CodeList(data, layout == Layout::SystemCodes));
        detail = " (" +
                 Count(value, layout == Layout::SystemCodes ? "system" : "node",
                       layout == Layout::SystemCodes ? "systems" : "nodes") +
                 ")";
        break;
    case Layout::Mode:
        if (!cursor.Byte(value)) return false;
        AddField(out, "mode", std::to_string(value));
        detail = " (mode " + std::to_string(value) + ")";
        break;
    case Layout::Read:
    case Layout::Write:
        exchange.readBlocks.clear();
        if (!TakeServicesAndBlocks(cursor, out, blocks, detail, exchange.readBlocks)) return false;
        if (layout == Layout::Write) exchange.readBlocks.clear();
        if (layout == Layout::Write && !cursor.Take(kBlockSize * blocks, data)) return false;
        if (!data.empty()) AddField(out, "data", HexBytes(data));
        break;
    case Layout::Status:
        return DecodeStatus(cursor, out, detail, ok);
    case Layout::ReadAnswer:
        if (!DecodeStatus(cursor, out, detail, ok)) return false;
        if (!ok) return true;
        if (!cursor.Byte(value) || !cursor.Take(kBlockSize * value, data)) return false;
        {
            // Blocks by the numbers their request asked for, where it asked for as many.
            const bool numbered = exchange.readBlocks.size() == value;
            for (unsigned i = 0; i < value; ++i) {
                const unsigned number = numbered ? exchange.readBlocks[i] : i;
                const Bytes block = Slice(data, i * kBlockSize, kBlockSize);
                AddField(out, "block " + std::to_string(number), HexBytes(block));
                if (numbered) exchange.memory.Put(number * kBlockSize, block);
            }
            detail = ": " + Count(value, "block", "blocks");
            if (numbered) ReadNdef(exchange, out);
        }
        break;
    }
    const Bytes rest = cursor.Rest();
    if (!rest.empty())
        AddField(out, layout == Layout::PollingAnswer ? "request data" : "data", HexBytes(rest));
    return true;
}

// FeliCa frames carry their own command code, so a response reads without its
// request; only a read's block numbers are kept for its answer.
class FelicaDialogue final : public Dialogue {
  public:
    Decoded Decode(const FrameView& frame) override {
        if (std::optional<Decoded> plain = PlainEvent(frame)) return *plain;
        const Body body = SplitCrc(frame, CrcKind::Felica, true);
        const Bytes& bytes = body.bytes;
        Decoded out;
        out.crc = body.crc;
        if (bytes.size() < 2) {
            ShowBytes(out, bytes.empty() ? "empty frame" : "frame truncated", bytes);
            return out;
        }
        // NFC-DEP at 212 and 424 kbps shares the length byte.
        if (nfcdep::IsPdu(SliceFrom(bytes, 1)) && nfcdep::DecodePdu(SliceFrom(bytes, 1), out)) return out;
        std::string lengthNote;
        if (bytes[0] != bytes.size()) {
            AddField(out, "length",
                     std::to_string(bytes[0]) + " (but " + Count(bytes.size(), "byte", "bytes") + ")");
            lengthNote =
                " (length " + std::to_string(bytes[0]) + ", " + Count(bytes.size(), "byte", "bytes") + ")";
        }
        const std::uint8_t code = bytes[1];
        const Command* command = FindCommand(code);
        if (!command) {
            AddField(out, "command", Hex8(code));
            const char* what = frame.direction == Direction::Tx ? "unknown command " : "unknown response ";
            ShowBytes(out, what + Hex8(code) + lengthNote, bytes);
            return out;
        }
        const bool response = (code & kResponseBit) != 0;
        const std::string name = std::string(command->name) + (response ? " response" : "");
        AddField(out, "command", WithNote(Hex8(code), name));
        if (!response) out.command = command->name;
        std::string detail;
        if (!DecodeLayout(response ? command->response : command->request, response, bytes, out, detail,
                          mExchange)) {
            ShowBytes(out, name + " (truncated)" + lengthNote, bytes);
            return out;
        }
        // What the layout added (an NDEF message read) goes after the name.
        out.summary = name + detail + lengthNote + out.summary;
        return out;
    }
    void Forget() override { mExchange.readBlocks.clear(); }

  private:
    Exchange mExchange;
};

} // namespace

std::unique_ptr<Dialogue> MakeFelicaDialogue() { return std::make_unique<FelicaDialogue>(); }

} // namespace rf
