// What every protocol's decoder shares: hex texts, code tables, bounded
// slices of a frame, and the CRC split off the bytes that carry one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rf/Crc.h"
#include "rf/RfProtocol.h"

namespace rf {

using Bytes = std::vector<std::uint8_t>;

// A constant table seen whole, so that a header declares it without
// writing its size a second time.
template <class Row> struct Rows {
    const Row* first;
    std::size_t count;

    const Row* begin() const { return first; }
    const Row* end() const { return first + count; }
};

template <class Row, std::size_t N> constexpr Rows<Row> RowsOf(const Row (&rows)[N]) { return {rows, N}; }

struct CodeName {
    std::uint8_t code;
    const char* name;
};

// The name of a code in a table of CodeName rows (an array or Rows); nullptr
// for a code the table has not.
template <class Table> const char* FindName(const Table& table, std::uint8_t code) {
    for (const CodeName& entry : table)
        if (entry.code == code) return entry.name;
    return nullptr;
}

// A bit of a byte and what it means when set.
struct FlagName {
    std::uint8_t mask;
    const char* name;
};

// The names of the set bits, comma separated; "" when none is set.
template <class Table>
std::string SetFlags(const Table& table, std::uint8_t value, const char* separator = ", ") {
    std::string text;
    for (const FlagName& flag : table) {
        if ((value & flag.mask) == 0) continue;
        if (!text.empty()) text += separator;
        text += flag.name;
    }
    return text;
}

std::string Hex8(std::uint8_t value);   // "0x26"
std::string Hex16(std::uint16_t value); // "0x0044"
// "0x26 (inventory)", or "0x26" when the note is empty.
std::string WithNote(const std::string& value, const std::string& note);

// Up to count bytes from 'from'; fewer, or none, past the end.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count);
Bytes SliceFrom(const Bytes& bytes, std::size_t from);
// Adds a note to a comma separated list.
void AppendNote(std::string& notes, const std::string& note);

// UIDs travel low byte first and are read high byte first.
std::string HexReversed(const Bytes& bytes);
// Two bytes from 'at', low byte first; the caller checks there are two.
std::uint16_t Little16(const Bytes& bytes, std::size_t at);
// "1 slot", "16 slots".
std::string Count(std::size_t count, const char* one, const char* many);

// The frame's bytes; none when the view has no vector.
const Bytes& FrameBytes(const FrameView& frame);

struct Body {
    Bytes bytes; // what is left for the decoder, the CRC taken off
    CrcStatus crc = CrcStatus::Chip;
};

// Takes the trailing CRC off a frame whose type carries one, when the bytes
// hold it; a frame too short to hold one besides a byte of its own, or a type
// that never has one, shows no CRC.
Body SplitCrc(const FrameView& frame, CrcKind kind, bool typeHasCrc);

// The IC manufacturer of an ISO/IEC 7816-6 code, for the few well known;
// nullptr for the others.
const char* ManufacturerName(std::uint8_t code);

void AddField(Decoded& out, std::string name, std::string value);
// A field whose key is not its label's.
void AddKeyed(Decoded& out, std::string key, std::string name, std::string value);
// The value of the first field with this label; nullptr when none has it.
const std::string* FieldNamed(const Decoded& out, const std::string& name);

// What a protocol says of an end of frame alone and of a silence when its
// own exchange makes nothing more of them.
Decoded PlainEof();
Decoded PlainSilence();
// Those texts for an EOF or a silence; none for a frame of bytes.
std::optional<Decoded> PlainEvent(const FrameView& frame);
// A frame no table knows, or one too short for its type: the summary, and
// the bytes so that nothing is lost.
void ShowBytes(Decoded& out, std::string summary, const Bytes& bytes);

} // namespace rf
