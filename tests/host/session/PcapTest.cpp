// The pcapng export of RF frames, read back block by block: the section,
// an interface per link type, and each frame's packet with its pseudo-header
// or exported-PDU tags, nanosecond time, direction, CRC error and comment.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "host/session/pcap/Pcapng.h"
#include "host/session/pcap/RfPcap.h"

namespace {

using vornak::TimeBase;
namespace pcapng = vornak::pcapng;

// Goes from the last byte to the first: 4D 3C 2B 1A reads as 0x1A2B3C4D. The cast to U8 keeps
// bytes from 0x80 up from being sign-extended. The caller sees to it that four bytes are there.
U32 Le32(const std::string& b, std::size_t at) {
    U32 value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<U8>(b[at + i]);
    return value;
}
U16 Le16(const std::string& b, std::size_t at) {
    return static_cast<U16>(static_cast<U8>(b[at]) | static_cast<U8>(b[at + 1]) << 8);
}

// The body leaves out the type and both lengths, so offsets into it are 8 less than in the block.
// Options are keyed by code, so a repeated code would keep only its last value.
struct Block {
    U32 type;
    std::string body;
    std::map<U16, std::string> options;
};

// The options after `at` in a block's body.
std::map<U16, std::string> Options(const std::string& body, std::size_t at) {
    std::map<U16, std::string> options;
    // An option needs at least its code and length, two bytes each; fewer bytes than that end the
    // list.
    while (at + 4 <= body.size()) {
        const U16 code = Le16(body, at), length = Le16(body, at + 2);
        if (code == 0) break;
        // Stored at its true length, without the padding.
        options[code] = body.substr(at + 4, length);
        // The next option starts on a multiple of 4: a value of 9 bytes takes 12, so with its 4
        // bytes of code and length the step is 16.
        at += 4 + (length + 3u) / 4u * 4u;
    }
    return options;
}

std::vector<Block> Blocks(const std::string& file) {
    std::vector<Block> blocks;
    std::size_t at = 0;
    // 12 bytes is the smallest block: type, length, and the length repeated at the end.
    while (at + 12 <= file.size()) {
        const U32 type = Le32(file, at), length = Le32(file, at + 4);
        EXPECT_EQ(length % 4, 0u);
        EXPECT_EQ(Le32(file, at + length - 4), length) << "the length again at the end";
        Block block{type, file.substr(at + 8, length - 12), {}};
        // Options follow the fixed fields of each block type: 16 bytes in a section header, 8 in
        // an interface description, and in a packet 20 plus the data padded to 4, so 5 bytes of
        // data put them at 28.
        if (type == 0x0A0D0D0A) block.options = Options(block.body, 16);
        if (type == 1) block.options = Options(block.body, 8);
        if (type == 6) block.options = Options(block.body, 20 + (Le32(block.body, 12) + 3u) / 4u * 4u);
        blocks.push_back(std::move(block));
        at += length;
    }
    // Bytes left over after the last whole block would show here.
    EXPECT_EQ(at, file.size());
    return blocks;
}

std::string Hex(const std::string& bytes) {
    std::vector<U8> raw(bytes.begin(), bytes.end());
    return rf::HexBytes(raw);
}

// Start sample 3 is what the packet test's timestamp rests on: at 2 MHz it is 1500 ns.
trf::RfFrame Frame(rf::Protocol protocol, rf::Direction direction, std::vector<U8> bytes, rf::CrcStatus crc) {
    trf::RfFrame frame;
    frame.protocol = protocol;
    frame.direction = direction;
    frame.bytes = std::move(bytes);
    frame.crc = crc;
    frame.startSample = 3;
    frame.summary = "a summary";
    return frame;
}

TEST(Pcap, NanosecondsFromSamples) {
    EXPECT_EQ(pcapng::Nanoseconds(3, 2000000), 1500u);
    EXPECT_EQ(pcapng::Nanoseconds(24000000, 24000000), 1000000000u);
    // A third of a second does not come out even; the fraction is cut off.
    EXPECT_EQ(pcapng::Nanoseconds(1, 3), 333333333u);
    // Far into a long capture the product of sample and 10^9 would pass 64 bits.
    EXPECT_EQ(pcapng::Nanoseconds(U64{1} << 40, 1000000), (U64{1} << 40) * 1000);
}

TEST(Pcap, FramesAsPacketsOfTheirLinkType) {
    constexpr auto A = rf::Protocol::Iso14443A;
    constexpr auto Tx = rf::Direction::Tx;
    constexpr auto Rx = rf::Direction::Rx;
    struct Case {
        const char* name;
        trf::RfFrame frame;
        U16 linkType;
        // The expected packet data as hex, pseudo-header or tags included, padding left out.
        const char* data;
        U32 flags;
    };
    // Both the CRC status and the error list say the CRC is wrong, and the expected flags carry
    // kCrcError beside the direction.
    trf::RfFrame bad = Frame(A, Rx, {0x08, 0xB6, 0xDC}, rf::CrcStatus::Bad);
    bad.errors = {trf::RfError::Crc};
    // Sent by the chip, but in the role of a tag: the pseudo-header has FF as for a card's answer,
    // while the flags still say outbound.
    trf::RfFrame emulated = Frame(A, Tx, {0x44, 0x00}, rf::CrcStatus::None);
    emulated.role = rf::Role::Tag;
    // In the 264 rows the second byte tells both sender and CRC: FE and FA for reader frames, FF
    // and FB for card frames, with FA and FB where the chip kept the CRC to itself. The next two
    // bytes are the frame's length, high byte first. The FeliCa rows lose their leading length
    // byte, and also the two CRC bytes when the frame has them: 04 01 AA 12 34 leaves 01 AA.
    const Case cases[] = {
        {"REQA", Frame(A, Tx, {0x26}, rf::CrcStatus::None), 264, "00 FE 00 01 26", pcapng::kOutbound},
        {"SELECT, CRC added by the chip", Frame(A, Tx, {0x93, 0x70, 1, 2, 3, 4, 4}, rf::CrcStatus::Chip), 264,
         "00 FA 00 07 93 70 01 02 03 04 04", pcapng::kOutbound},
        {"SAK, CRC checked by the chip", Frame(A, Rx, {0x08}, rf::CrcStatus::Chip), 264, "00 FB 00 01 08",
         pcapng::kInbound},
        {"SAK with a wrong CRC", bad, 264, "00 FF 00 03 08 B6 DC", pcapng::kInbound | pcapng::kCrcError},
        {"ATQA sent in card emulation", emulated, 264, "00 FF 00 02 44 00", pcapng::kOutbound},
        {"ATQB", Frame(rf::Protocol::Iso14443B, Rx, {0x50, 1, 2}, rf::CrcStatus::Chip), 264,
         "00 FB 00 03 50 01 02", pcapng::kInbound},
        {"FeliCa Polling",
         Frame(rf::Protocol::Felica, Tx, {0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00}, rf::CrcStatus::Chip), 252,
         "00 0C 00 08 66 65 6C 69 63 61 00 00 00 00 00 00 00 FF FF 00 00", pcapng::kOutbound},
        {"FeliCa with its CRC",
         Frame(rf::Protocol::Felica, Rx, {0x04, 0x01, 0xAA, 0x12, 0x34}, rf::CrcStatus::Ok), 252,
         "00 0C 00 08 66 65 6C 69 63 61 00 00 00 00 00 00 01 AA", pcapng::kInbound},
        {"ISO15693 inventory", Frame(rf::Protocol::Iso15693, Tx, {0x26, 0x01, 0x00}, rf::CrcStatus::Chip),
         147, "00 00 26 01 00", pcapng::kOutbound},
        {"ISO15693 answer with its CRC",
         Frame(rf::Protocol::Iso15693, Rx, {0x00, 0x11, 0x22, 0x33}, rf::CrcStatus::Ok), 147,
         "01 01 00 11 22 33", pcapng::kInbound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        // The writer hands its bytes to this function, which appends them to file by reference, so
        // file is declared first and outlives the writer.
        vornak::RfPcapWriter writer([&file](const std::string& bytes) { file += bytes; },
                                    TimeBase{0, 2000000}, "x.sr");
        writer.Add(c.frame);
        // Read while the writer is still alive: a frame's blocks must be out by the time Add
        // returns.
        const std::vector<Block> blocks = Blocks(file);
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0].type, 0x0A0D0D0Au);
        // The byte-order magic; reading it right as little-endian justifies reading the rest that
        // way.
        EXPECT_EQ(Le32(blocks[0].body, 0), 0x1A2B3C4Du);
        EXPECT_EQ(blocks[0].options.at(4), "vornak");
        EXPECT_EQ(blocks[1].type, 1u);
        EXPECT_EQ(Le16(blocks[1].body, 0), c.linkType);
        EXPECT_EQ(blocks[1].options.at(9), std::string(1, '\x09')) << "nanosecond timestamps";
        const Block& packet = blocks[2];
        EXPECT_EQ(packet.type, 6u);
        EXPECT_EQ(Le32(packet.body, 0), 0u);
        // The timestamp is two 32-bit halves, the high one first, although each half is
        // little-endian.
        EXPECT_EQ((U64{Le32(packet.body, 4)} << 32) | Le32(packet.body, 8), 1500u);
        const U32 size = Le32(packet.body, 12);
        // Captured and original length agree, as no packet is cut short.
        EXPECT_EQ(Le32(packet.body, 16), size);
        // Cut to the stated size, since the body goes on with padding and options: the 5 bytes of
        // REQA take up 8.
        EXPECT_EQ(Hex(packet.body.substr(20, size)), c.data);
        EXPECT_EQ(Le32(packet.options.at(2), 0), c.flags);
        // Only the start of the comment is compared, so more text may follow the summary.
        EXPECT_EQ(packet.options.at(1).substr(0, 9), "a summary");
        EXPECT_EQ(writer.Written(), 1u);
    }
}

TEST(Pcap, WhatHasNoPacketIsLeftOutAndInterfacesAreShared) {
    std::string file;
    vornak::RfPcapWriter writer([&file](const std::string& bytes) { file += bytes; }, TimeBase{0, 1000000},
                                "x");
    // The first three frames give no packet, each for its own reason: an event, a frame without
    // bytes, and a protocol that is unknown although it has bytes.
    trf::RfFrame event = Frame(rf::Protocol::Iso14443A, rf::Direction::Rx, {}, rf::CrcStatus::None);
    event.kind = trf::RfFrameKind::Event;
    writer.Add(event);
    writer.Add(Frame(rf::Protocol::Iso14443A, rf::Direction::Rx, {}, rf::CrcStatus::None));
    writer.Add(Frame(rf::Protocol::Unknown, rf::Direction::Tx, {0x26}, rf::CrcStatus::Chip));
    writer.Add(Frame(rf::Protocol::Iso14443A, rf::Direction::Tx, {0x26}, rf::CrcStatus::None));
    writer.Add(Frame(rf::Protocol::Iso15693, rf::Direction::Tx, {0x26, 0x01, 0x00}, rf::CrcStatus::Chip));
    // Back to the first protocol after another one came between: it must reuse its interface and
    // not describe it again.
    writer.Add(Frame(rf::Protocol::Iso14443A, rf::Direction::Rx, {0x44, 0x00}, rf::CrcStatus::None));
    EXPECT_EQ(writer.Written(), 3u);
    EXPECT_EQ(writer.LeftOut(), 3u);
    const std::vector<Block> blocks = Blocks(file);
    ASSERT_EQ(blocks.size(), 6u); // section, ISO14443A, packet, ISO15693, packet, packet
    EXPECT_EQ(blocks[3].type, 1u);
    // A packet names its interface by the order of the interface blocks, from 0: ISO14443A came
    // first, ISO15693 second.
    EXPECT_EQ(Le32(blocks[5].body, 0), 0u) << "the ATQA on the first interface";
    EXPECT_EQ(Le32(blocks[4].body, 0), 1u);
}

} // namespace
