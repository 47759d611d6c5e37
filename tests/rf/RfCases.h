// Tables of frames and what their decoding should say, run through a dialogue.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rf/Crc.h"
#include "rf/RfProtocol.h"

namespace rftest {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    rf::Direction direction = rf::Direction::Tx;
    Bytes bytes;
    unsigned lastBits = 8;
    rf::CrcHandling crc = rf::CrcHandling::Chip;
};

// The parts one after the other.
inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        for (std::uint8_t byte : part)
            joined.push_back(byte);
    return joined;
}

inline Bytes Prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// Reader and tag frames as the chip hands them over: its CRC taken care of.
inline Frame Tx(Bytes bytes, unsigned lastBits = 8) {
    return {rf::Direction::Tx, std::move(bytes), lastBits, rf::CrcHandling::Chip};
}
inline Frame Rx(Bytes bytes, unsigned lastBits = 8) {
    return {rf::Direction::Rx, std::move(bytes), lastBits, rf::CrcHandling::Chip};
}
// The same with every byte there is, a CRC among them or not.
inline Frame Raw(Frame frame) {
    frame.crc = rf::CrcHandling::InBytes;
    return frame;
}
inline Frame WithCrc(rf::CrcKind kind, Frame frame) {
    rf::AppendCrc(kind, frame.bytes);
    return Raw(std::move(frame));
}
inline Frame WithBadCrc(rf::CrcKind kind, Frame frame) {
    frame = WithCrc(kind, std::move(frame));
    frame.bytes.back() = static_cast<std::uint8_t>(frame.bytes.back() ^ 0x01);
    return frame;
}

struct Expected {
    const char* name;
    const char* value;
};

struct Case {
    const char* name;
    std::vector<Frame> before; // decoded first, in order, so the frame reads in their light
    Frame frame;
    const char* summary;
    rf::CrcStatus crc;
    std::vector<Expected> fields; // each among the decoded ones with this value
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

inline std::string FieldValue(const rf::Decoded& decoded, const std::string& name) {
    for (const rf::Field& field : decoded.fields)
        if (field.name == name) return field.value;
    return "<no field " + name + ">";
}

inline rf::Decoded DecodeFrame(rf::Dialogue& dialogue, const Frame& frame) {
    rf::FrameView view;
    view.direction = frame.direction;
    view.bytes = &frame.bytes;
    view.lastBits = frame.lastBits;
    view.crc = frame.crc;
    return dialogue.Decode(view);
}

inline void CheckCase(rf::Protocol protocol, const Case& c) {
    auto dialogue = rf::MakeDialogue(protocol);
    for (const Frame& frame : c.before)
        DecodeFrame(*dialogue, frame);
    const rf::Decoded decoded = DecodeFrame(*dialogue, c.frame);
    EXPECT_EQ(decoded.summary, c.summary);
    EXPECT_EQ(rf::CrcStatusName(decoded.crc), std::string(rf::CrcStatusName(c.crc)));
    for (const Expected& field : c.fields)
        EXPECT_EQ(FieldValue(decoded, field.name), field.value) << "field " << field.name;
}

// Test names from case names: letters and digits only.
inline std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')) name += *p;
    return name;
}

} // namespace rftest
