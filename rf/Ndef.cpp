#include "rf/Ndef.h"

#include <algorithm>

#include "rf/NdefTables.h"

namespace rf::ndef {
namespace {

// Tags never hold more than this; a length beyond it is a misread.
constexpr std::size_t kMemoryLimit = 1 << 16;
constexpr std::size_t kNestingLimit = 4;
constexpr std::uint8_t kTextUtf16 = 0x80;
constexpr std::uint8_t kTextLanguageMask = 0x3F;

struct Record {
    std::uint8_t header = 0;
    Bytes type;
    Bytes id;
    Bytes payload;
    Tnf Format() const { return static_cast<Tnf>(header & kTnfMask); }
};

// Reads the records of a message; false where one is cut short.
bool ReadRecords(const Bytes& message, std::vector<Record>& records) {
    std::size_t pos = 0;
    while (pos < message.size()) {
        Record record;
        record.header = message[pos++];
        if (pos >= message.size()) return false;
        const std::size_t typeLength = message[pos++];
        std::size_t payloadLength = 0;
        const std::size_t lengthBytes = (record.header & kShortRecord) ? 1 : 4;
        if (message.size() - pos < lengthBytes) return false;
        for (std::size_t i = 0; i < lengthBytes; ++i)
            payloadLength = (payloadLength << 8) | message[pos++];
        std::size_t idLength = 0;
        if (record.header & kIdLength) {
            if (pos >= message.size()) return false;
            idLength = message[pos++];
        }
        if (message.size() - pos < typeLength + idLength ||
            message.size() - pos - typeLength - idLength < payloadLength)
            return false;
        record.type = Slice(message, pos, typeLength);
        record.id = Slice(message, pos + typeLength, idLength);
        record.payload = Slice(message, pos + typeLength + idLength, payloadLength);
        pos += typeLength + idLength + payloadLength;
        records.push_back(std::move(record));
        if (records.back().header & kMessageEnd) break;
    }
    return true;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool Printable(const Bytes& bytes) {
    for (std::uint8_t b : bytes)
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    return !bytes.empty();
}

void AppendUtf8(std::string& text, unsigned code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 as the Text record carries it: big-endian unless a byte order mark says otherwise.
std::string FromUtf16(const Bytes& bytes) {
    std::string text;
    bool little = false;
    std::size_t pos = 0;
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        little = bytes[0] == 0xFF;
        pos = 2;
    }
    const auto unitAt = [&](std::size_t at) {
        const unsigned first = bytes[at], second = bytes[at + 1];
        return little ? first | (second << 8) : (first << 8) | second;
    };
    for (; pos + 1 < bytes.size(); pos += 2) {
        unsigned unit = unitAt(pos);
        if (unit >= 0xD800 && unit < 0xDC00 && pos + 3 < bytes.size()) {
            const unsigned low = unitAt(pos + 2);
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            pos += 2;
        }
        AppendUtf8(text, unit);
    }
    return text;
}

std::string PayloadText(const Bytes& payload) {
    if (Printable(payload)) return "\"" + AsText(payload) + "\"";
    return Count(payload.size(), "byte", "bytes") + ": " + HexBytes(Slice(payload, 0, 16)) +
           (payload.size() > 16 ? " ..." : "");
}

std::string UriText(const Bytes& payload) {
    if (payload.empty()) return "URI (empty)";
    const std::uint8_t code = payload[0];
    const std::string prefix = code < kUriPrefixes.size() ? kUriPrefixes[code] : "";
    return "URI " + prefix + AsText(SliceFrom(payload, 1));
}

std::string TextText(const Bytes& payload) {
    if (payload.empty()) return "Text (empty)";
    const std::size_t languageLength = payload[0] & kTextLanguageMask;
    const std::string language = AsText(Slice(payload, 1, languageLength));
    const Bytes body = SliceFrom(payload, 1 + languageLength);
    const std::string text = (payload[0] & kTextUtf16) ? FromUtf16(body) : AsText(body);
    return "Text (" + (language.empty() ? std::string("no language") : language) + "): \"" + text + "\"";
}

std::string RecordText(const Record& record, std::size_t depth);

std::string SmartPosterText(const Bytes& payload, std::size_t depth) {
    std::vector<Record> inner;
    const bool whole = ReadRecords(payload, inner);
    std::string parts;
    for (const Record& record : inner) {
        if (record.Format() == Tnf::WellKnown && AsText(record.type) == "act" && !record.payload.empty()) {
            const char* action = FindName(kActions, record.payload[0]);
            AppendNote(parts, std::string("action ") + (action ? action : Hex8(record.payload[0])));
            continue;
        }
        AppendNote(parts, RecordText(record, depth + 1));
    }
    if (!whole) AppendNote(parts, "cut short");
    return "Smart Poster (" + parts + ")";
}

std::string RecordText(const Record& record, std::size_t depth) {
    const std::string type = AsText(record.type);
    switch (record.Format()) {
    case Tnf::Empty:
        return "Empty";
    case Tnf::WellKnown:
        if (type == "U") return UriText(record.payload);
        if (type == "T") return TextText(record.payload);
        if (type == "Sp" && depth < kNestingLimit) return SmartPosterText(record.payload, depth);
        return "Well-known " + type + " (" + Count(record.payload.size(), "byte", "bytes") + ")";
    case Tnf::Mime:
        return "MIME " + type + ": " + PayloadText(record.payload);
    case Tnf::AbsoluteUri:
        return "Absolute URI " + type;
    case Tnf::External:
        return "External " + type + ": " + PayloadText(record.payload);
    case Tnf::Unknown:
        return "Unknown type: " + PayloadText(record.payload);
    case Tnf::Unchanged:
        return "Chunk: " + PayloadText(record.payload);
    case Tnf::Reserved:
        break;
    }
    return "Reserved type name format " + Hex8(record.header & kTnfMask);
}

} // namespace

std::vector<std::string> DescribeMessage(const Bytes& message) {
    std::vector<Record> records;
    const bool whole = ReadRecords(message, records);
    std::vector<std::string> texts;
    for (const Record& record : records)
        texts.push_back(RecordText(record, 0));
    if (!whole) texts.push_back("record cut short");
    return texts;
}

void AddMessage(Decoded& out, const Bytes& message) {
    const std::vector<std::string> records = DescribeMessage(message);
    AddField(out, "ndef message", HexBytes(message));
    for (std::size_t i = 0; i < records.size(); ++i)
        AddField(out, "ndef record " + std::to_string(i + 1), records[i]);
    if (records.empty()) {
        out.summary += "; NDEF: empty message";
        return;
    }
    out.summary += "; NDEF: " + records.front();
    if (records.size() > 1) out.summary += " (+" + Count(records.size() - 1, "record", "records") + ")";
}

void Memory::Put(std::size_t offset, const Bytes& bytes) {
    if (offset >= kMemoryLimit) return;
    const std::size_t end = std::min(kMemoryLimit, offset + bytes.size());
    if (mBytes.size() < end) mBytes.resize(end, -1);
    for (std::size_t i = offset; i < end; ++i)
        mBytes[i] = bytes[i - offset];
}

std::optional<Bytes> Memory::Get(std::size_t offset, std::size_t count) const {
    if (offset > mBytes.size() || mBytes.size() - offset < count) return std::nullopt;
    Bytes out;
    out.reserve(count);
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (mBytes[i] < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(mBytes[i]));
    }
    return out;
}

std::optional<Bytes> Memory::TlvMessage(std::size_t offset) const {
    std::size_t pos = offset;
    while (true) {
        const std::optional<Bytes> tag = Get(pos, 1);
        if (!tag || (*tag)[0] == kTlvTerminator) return std::nullopt;
        if ((*tag)[0] == kTlvNull) {
            ++pos;
            continue;
        }
        const std::optional<Bytes> length = Get(pos + 1, 1);
        if (!length) return std::nullopt;
        std::size_t size = (*length)[0];
        std::size_t valueAt = pos + 2;
        if (size == kTlvLongLength) {
            const std::optional<Bytes> wide = Get(pos + 2, 2);
            if (!wide) return std::nullopt;
            size = static_cast<std::size_t>(((*wide)[0] << 8) | (*wide)[1]);
            valueAt = pos + 4;
        }
        if ((*tag)[0] == kTlvNdef) return Get(valueAt, size);
        pos = valueAt + size;
    }
}

bool Reported::IsNew(const Bytes& message) {
    if (mLast && *mLast == message) return false;
    mLast = message;
    return true;
}

} // namespace rf::ndef
