// What every dialogue shares: bytes shown without a protocol, the CRC rule,
// and frames of any length and content decoded without fault.
#include <string>

#include <gtest/gtest.h>

#include "RfCases.h"

namespace rftest {
namespace {

using rf::CrcStatus;
using rf::Protocol;

TEST(UnknownProtocol, ShowsBytesOnly) {
    auto dialogue = rf::MakeDialogue(Protocol::Unknown);
    rf::Decoded decoded = DecodeFrame(*dialogue, Tx({0x26, 0x01, 0x00}));
    EXPECT_EQ(decoded.summary, "3 bytes, protocol unknown");
    EXPECT_EQ(FieldValue(decoded, "bytes"), "26 01 00");
    EXPECT_EQ(decoded.crc, CrcStatus::Chip);
    decoded = DecodeFrame(*dialogue, Raw(Rx({0x26}, 7)));
    EXPECT_EQ(decoded.summary, "1 byte (7 bits in the last), protocol unknown");
    EXPECT_EQ(decoded.crc, CrcStatus::None);
}

TEST(Dialogue, NullBytesReadAsAnEmptyFrame) {
    for (Protocol protocol : {Protocol::Unknown, Protocol::Iso15693, Protocol::Iso14443A, Protocol::Iso14443B,
                              Protocol::Felica}) {
        auto dialogue = rf::MakeDialogue(protocol);
        rf::FrameView view;
        const rf::Decoded decoded = dialogue->Decode(view);
        EXPECT_FALSE(decoded.summary.empty()) << rf::ProtocolName(protocol);
    }
}

// The chip's CRC is never looked for in the bytes, whatever they end with.
TEST(Dialogue, ChipCrcIsNeverCheckedInTheBytes) {
    for (Protocol protocol :
         {Protocol::Iso15693, Protocol::Iso14443A, Protocol::Iso14443B, Protocol::Felica}) {
        auto dialogue = rf::MakeDialogue(protocol);
        Bytes bytes = {0x02, 0x20, 0x03};
        rf::AppendCrc(rf::CrcKind::B, bytes);
        EXPECT_EQ(DecodeFrame(*dialogue, Tx(bytes)).crc, CrcStatus::Chip) << rf::ProtocolName(protocol);
        EXPECT_EQ(DecodeFrame(*dialogue, Rx(bytes)).crc, CrcStatus::Chip) << rf::ProtocolName(protocol);
    }
}

// Frames that open each protocol's exchanges, to put the dialogues in every
// state before the frames under test.
const std::vector<Frame> kOpeners = {
    Tx({0x26}, 7),
    Tx({0x93, 0x20}),
    Tx({0x93, 0x45, 0x04, 0xA2, 0x3B, 0x1C}, 5),
    Tx({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81}),
    Tx({0xE0, 0x80}),
    Tx({0xD0, 0x11, 0x00}),
    Tx({0x30, 0x04}),
    Tx({0xA2, 0x05, 0x01, 0x02, 0x03, 0x04}),
    Tx({0x3A, 0x00, 0x01}),
    Tx({0x0B, 0x01, 0x06, 0x00}),
    Tx({0x50, 0x00}),
    Tx({0x26, 0x01, 0x00}),
    Tx({0x42, 0x23, 0x00, 0x03}),
    Tx({0x02, 0x2B}),
    Tx({0x02, 0x2C, 0x00, 0x00}),
    Tx({0x02, 0xA5, 0x07}),
    Tx({0x05, 0x00, 0x08}),
    Tx({0x1D, 0x01, 0x02, 0x03, 0x04, 0x00, 0x08, 0x01, 0x00}),
    Tx({0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00}),
    Tx({0x02, 0x00, 0xA4, 0x00, 0x0C, 0x02, 0xE1, 0x03}),
    Tx({0x03, 0x00, 0xB0, 0x00, 0x00, 0x0F}),
    Tx({0x60}),
    Tx({0x3A, 0x00, 0x10}),
    Tx({0x30, 0x03}),
    Tx({0x02, 0x30, 0x00, 0x01}),
    Tx({0x0A, 0x2B}),
    Tx({0x02, 0x3B, 0x00}),
    Tx({0xF0, 0x03, 0xD4, 0x0A}),
    Tx({0x10, 0x06, 0x01, 0x2E, 0x3D, 0x4C, 0x5B, 0x6A, 0x79, 0x88, 0x01, 0x0B, 0x00, 0x02, 0x80, 0x00, 0x80,
        0x01}),
};

// Every prefix of frames full of codes the tables know, and each byte value
// after them, in either direction: each gets a summary and no fault (the
// sanitizer build turns an out-of-bounds read into one).
TEST(Dialogue, AnyBytesDecodeToASummary) {
    const std::vector<Bytes> bodies = {
        {0x22, 0x20, 0x6D, 0xA7, 0x39, 0x58, 0x11, 0x02, 0x07, 0xE0, 0x03, 0x00},
        {0x00, 0x0F, 0x6D, 0xA7, 0x39, 0x58, 0x11, 0x02, 0x07, 0xE0, 0x00, 0x00, 0x3F, 0x03},
        {0x16, 0x01, 0x07, 0xFF, 0x01},
        {0x1F, 0x01, 0x02, 0x03, 0xAA, 0xBB},
        {0x0D, 0x78, 0x80, 0x70, 0x02, 0x80},
        {0x50, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x81},
        {0x12, 0x06, 0x01, 0x2E, 0x3D, 0x4C, 0x5B, 0x6A, 0x79, 0x88, 0x05, 0x0B, 0x00, 0x04, 0x00, 0x00,
         0x01},
        {0x1D, 0x07, 0x01, 0x2E, 0x3D, 0x4C, 0x5B, 0x6A, 0x79, 0x88, 0x00, 0x00, 0x09, 0x00},
        // A capability container and NDEF TLV, an APDU's answer, an NFC-DEP PDU.
        {0xE1, 0x10, 0x12, 0x00, 0x03, 0xFF, 0x00, 0x10, 0xD1, 0x01, 0x0C, 0x55, 0x04, 0x61, 0xFE, 0x00},
        {0x02, 0x00, 0x0F, 0x20, 0x00, 0x3B, 0x00, 0x34, 0x04, 0x06, 0xE1, 0x04, 0x08, 0x00, 0x90, 0x00},
        {0xF0, 0x06, 0xD5, 0x07, 0x04, 0x01, 0x02},
    };
    for (Protocol protocol :
         {Protocol::Iso15693, Protocol::Iso14443A, Protocol::Iso14443B, Protocol::Felica}) {
        for (const Frame& opener : kOpeners) {
            for (const Bytes& body : bodies) {
                for (std::size_t size = 0; size <= body.size(); ++size) {
                    for (unsigned last = 0; last < 256; last += size == 0 ? 256 : 17) {
                        Bytes bytes = Prefix(body, size);
                        if (size > 0) bytes.back() = static_cast<std::uint8_t>(last);
                        for (const Frame& frame :
                             {Rx(bytes), Raw(Rx(bytes, 4)), Tx(bytes), Raw(Tx(bytes, 7))}) {
                            auto dialogue = rf::MakeDialogue(protocol);
                            DecodeFrame(*dialogue, opener);
                            const rf::Decoded decoded = DecodeFrame(*dialogue, frame);
                            ASSERT_FALSE(decoded.summary.empty())
                                << rf::ProtocolName(protocol) << " " << rf::HexBytes(bytes);
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace rftest
