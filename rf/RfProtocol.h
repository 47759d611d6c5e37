// What travels over the air between a reader and a tag, decoded per
// protocol. A Dialogue follows one protocol's exchanges in order, so that a
// response is read in the light of the request that asked for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rf {

enum class Protocol { Unknown, Iso15693, Iso14443A, Iso14443B, Felica };

// "ISO15693", "ISO14443A", "ISO14443B", "FeliCa", "unknown".
const char* ProtocolName(Protocol protocol);

enum class Direction { Tx, Rx }; // reader to tag, tag to reader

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
    std::string name;  // a short key: "uid", "flags", "command", "block 3", ...
    std::string value; // its text: "E0 07 02 11 58 39 A7 6D", "0x26 (high data rate, inventory)"
};

struct FrameView {
    Direction direction = Direction::Tx;
    const std::vector<std::uint8_t>* bytes = nullptr;
    // Valid bits in the last byte: 8 when whole, 7 for a short frame (REQA),
    // 4 for a 4-bit answer (ACK/NAK).
    unsigned lastBits = 8;
    CrcHandling crc = CrcHandling::Chip;
};

struct Decoded {
    std::string summary; // one line: "Inventory (1 slot)", "ATQA 0x0044", "unknown command 0xC5"
    std::vector<Field> fields;
    CrcStatus crc = CrcStatus::Chip;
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
