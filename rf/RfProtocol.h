// What travels over the air between a reader and a tag, decoded per
// protocol. A Dialogue follows one protocol's exchanges in order, so that a
// response is read in the light of the request that asked for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rf {

enum class Protocol { Unknown, Iso15693, Iso14443A, Iso14443B, Felica };

// "ISO15693", "ISO14443A", "ISO14443B", "FeliCa", "unknown".
const char* ProtocolName(Protocol protocol);
// The protocol a name (in any case) stands for; none for a name no protocol has.
std::optional<Protocol> ProtocolNamed(const std::string& name);
// Every protocol, Unknown last.
std::vector<Protocol> AllProtocols();

// Which way a frame went. A dialogue reads it from the reader's side: Tx is
// a request (reader to tag), Rx an answer (tag to reader).
enum class Direction { Tx, Rx };

// What the transceiver is in an exchange: the reader, or the tag (target and
// card emulation).
enum class Role { Reader, Tag };

// "reader", "tag".
const char* RoleName(Role role);

// The direction of a frame as a dialogue reads it, from the direction the
// transceiver sent or received it in and its role.
Direction FromReader(Direction transceiver, Role role);

// Who takes care of the frame's CRC.
enum class CrcHandling {
    Chip,   // the chip appends it (TX) or checks and strips it (RX): the bytes carry none
    InBytes // the bytes are all there is: a CRC, where the frame has one, is their last bytes
};

// The CRC as the frame shows it.
enum class CrcStatus { Chip, None, Ok, Bad };

// "chip", "none", "ok", "bad".
const char* CrcStatusName(CrcStatus status);

struct Field {
    Field(std::string name, std::string value);
    Field(std::string key, std::string name, std::string value);

    std::string key;   // stable, snake_case: "uid", "block_count", "block_3"
    std::string name;  // its label: "uid", "block count", "block 3"
    std::string value; // its text: "E0 07 02 11 58 39 A7 6D", "0x26 (high data rate, inventory)"
};

// The snake_case key of a label: "mask length" -> "mask_length".
std::string FieldKey(const std::string& name);

// Frames that are not bytes of their own.
enum class FrameKind {
    Frame,  // bytes over the air
    Eof,    // an end of frame alone (ISO15693's next slot, or the EOF a write waits for)
    Silence // no answer came before the chip gave up waiting
};

struct FrameView {
    Direction direction = Direction::Tx;
    const std::vector<std::uint8_t>* bytes = nullptr;
    // Valid bits in the last byte: 8 when whole, 7 for a short frame (REQA),
    // 4 for a 4-bit answer (ACK/NAK).
    unsigned lastBits = 8;
    // Whether lastBits is known: the chip tells it for what it sends, and for
    // a 4-bit answer, but not for the other frames it receives.
    bool bitsTold = true;
    CrcHandling crc = CrcHandling::Chip;
    FrameKind kind = FrameKind::Frame;
    // A collision's place, as the transceiver counts it: whole bytes and bits
    // of the frame before it, as an NVB counts them (0x35: 3 bytes, 5 bits).
    std::optional<unsigned> collision;
};

// A tag the frames identify.
struct TagSeen {
    std::string uid;  // as printed on the tag: "04 A2 3B 1C 5D 6E 7F"
    std::string type; // "NXP NTAG215", "ISO14443-4 (SAK 0x20)"
};

struct Decoded {
    std::string summary; // one line: "Inventory (1 slot)", "ATQA 0x0044", "unknown command 0xC5"
    std::vector<Field> fields;
    CrcStatus crc = CrcStatus::Chip;
    // A request's short name ("READ", "Inventory"), for its answer too: what
    // the delays of a capture are grouped by. Empty where there is none.
    std::string command;
    // A Silence the request asked for (HLTA, Stay Quiet): not an error.
    bool silenceExpected = false;
    // Set where the frame tells which tag answers, or more of it than before.
    std::optional<TagSeen> tag;
    // For a request: the time its answer must start within, in carrier
    // periods (13.56 MHz), where the protocol fixes one (ISO-DEP's FWT).
    std::optional<std::uint64_t> answerWithin;
};

class Dialogue {
  public:
    virtual ~Dialogue() = default;
    // Decodes one frame. A frame no table knows gets "unknown command" (or
    // "unknown response") in its summary and its bytes in a field; none is
    // ever refused.
    virtual Decoded Decode(const FrameView& frame) = 0;
    // Forgets the request in flight (the chip was reset, the protocol changed).
    virtual void Forget() = 0;
};

// A dialogue for the protocol; Protocol::Unknown gets one that shows bytes only.
std::unique_ptr<Dialogue> MakeDialogue(Protocol protocol);

// Upper-case hex, space separated: "26 01 00"; "" when empty.
std::string HexBytes(const std::vector<std::uint8_t>& bytes);

} // namespace rf
