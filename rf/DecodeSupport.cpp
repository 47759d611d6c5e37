/*
 * Supplies the pieces that protocol decoders share: hex and count texts, slices that stop at the
 * end of the data, removal of the CRC, and the filling of a Decoded. Nothing is remembered from
 * one call to the next. Slices and the CRC split work on copies, so the frame's own bytes stay as
 * they were. PlainEvent answers an end of frame or a silence by itself and leaves ordinary frames
 * to the caller.
 */
#include "rf/DecodeSupport.h"

#include <utility>

namespace rf {
namespace {

// IC manufacturers as ISO/IEC 7816-6 registers them.
const CodeName kManufacturers[] = {
    {0x01, "Motorola"},
    {0x02, "STMicroelectronics"},
    {0x03, "Hitachi"},
    {0x04, "NXP"},
    {0x05, "Infineon"},
    {0x06, "Cylink"},
    {0x07, "Texas Instruments"},
    {0x08, "Fujitsu"},
    {0x09, "Matsushita"},
    {0x0A, "NEC"},
    {0x0B, "Oki"},
    {0x0C, "Toshiba"},
    {0x0D, "Mitsubishi"},
    {0x0E, "Samsung"},
    {0x0F, "Hynix"},
    {0x10, "LG"},
    {0x11, "Emosyn"},
    {0x12, "INSIDE Technology"},
    {0x13, "ORGA"},
    {0x14, "Sharp"},
    {0x15, "Atmel"},
    {0x16, "EM Microelectronic"},
};

} // namespace

std::string Hex8(std::uint8_t value) { return "0x" + HexBytes({value}); }

// Each half is converted by itself, so no space comes between the bytes: 0x1234 gives "0x1234".
std::string Hex16(std::uint16_t value) {
    return "0x" + HexBytes({static_cast<std::uint8_t>(value >> 8)}) +
           HexBytes({static_cast<std::uint8_t>(value & 0xFF)});
}

std::string WithNote(const std::string& value, const std::string& note) {
    return note.empty() ? value : value + " (" + note + ")";
}

// Empty notes are skipped, so no stray comma appears; "a" and then "b" give "a, b".
void AppendNote(std::string& notes, const std::string& note) {
    if (note.empty()) return;
    if (!notes.empty()) notes += ", ";
    notes += note;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    if (from >= bytes.size()) return {};
    // The count is compared with what remains, because from + count could overflow for a huge
    // count. Of five bytes, a slice from 3 with count 10 gives the last two.
    const std::size_t end = count < bytes.size() - from ? from + count : bytes.size();
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

Bytes SliceFrom(const Bytes& bytes, std::size_t from) {
    return from >= bytes.size() ? Bytes{} : Slice(bytes, from, bytes.size() - from);
}

std::string HexReversed(const Bytes& bytes) { return HexBytes(Bytes(bytes.rbegin(), bytes.rend())); }

// Low byte first: 34 12 gives 0x1234. The caller must make sure that at + 1 is within the bytes.
std::uint16_t Little16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

const Bytes& FrameBytes(const FrameView& frame) {
    // Static, so that the reference returned for a frame without bytes stays valid after the call.
    static const Bytes kNone;
    return frame.bytes ? *frame.bytes : kNone;
}

Body SplitCrc(const FrameView& frame, CrcKind kind, bool typeHasCrc) {
    Body body;
    body.bytes = FrameBytes(frame);
    switch (frame.crc) {
    case CrcHandling::Chip:
        // The bytes are passed on whole here, with no CRC cut from them.
        body.crc = CrcStatus::Chip;
        return body;
    case CrcHandling::InBytes:
        break;
    }
    // Under three bytes there is no room for a CRC and any payload before it, so a short frame is
    // kept whole and marked as having none.
    if (!typeHasCrc || body.bytes.size() < 3) {
        body.crc = CrcStatus::None;
        return body;
    }
    body.crc = HasValidCrc(kind, body.bytes) ? CrcStatus::Ok : CrcStatus::Bad;
    // The two bytes go even when the CRC is wrong, so the payload has the same layout either way
    // and only the status differs.
    body.bytes.resize(body.bytes.size() - 2);
    return body;
}

const char* ManufacturerName(std::uint8_t code) { return FindName(kManufacturers, code); }

void AddField(Decoded& out, std::string name, std::string value) {
    out.fields.emplace_back(std::move(name), std::move(value));
}

void AddKeyed(Decoded& out, std::string key, std::string name, std::string value) {
    out.fields.emplace_back(std::move(key), std::move(name), std::move(value));
}

// The first field of that name counts. The pointer leads into `out`, so it must not outlive it;
// null means there is no such field.
const std::string* FieldNamed(const Decoded& out, const std::string& name) {
    for (const Field& field : out.fields)
        if (field.name == name) return &field.value;
    return nullptr;
}

Decoded PlainEof() {
    Decoded out;
    out.crc = CrcStatus::None;
    out.summary = "End of frame: next time slot";
    return out;
}

std::optional<Decoded> PlainEvent(const FrameView& frame) {
    switch (frame.kind) {
    case FrameKind::Frame:
        break;
    case FrameKind::Eof:
        return PlainEof();
    case FrameKind::Silence:
        return PlainSilence();
    }
    // No value means an ordinary frame, which the caller has still to decode.
    return std::nullopt;
}

Decoded PlainSilence() {
    Decoded out;
    out.crc = CrcStatus::None;
    out.summary = "no response";
    return out;
}

void ShowBytes(Decoded& out, std::string summary, const Bytes& bytes) {
    out.summary = std::move(summary);
    AddField(out, "bytes", HexBytes(bytes));
}

} // namespace rf
