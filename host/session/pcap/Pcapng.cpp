/*
 * Builds pcapng blocks as byte strings, which the caller writes out in order: the section header,
 * the interface descriptions, then the packets. Each builder fills a body with fixed fields and
 * options, and Block wraps it with its type and length. Numbers are stored least significant byte
 * first throughout.
 */
#include "host/session/pcap/Pcapng.h"

namespace vornak::pcapng {

namespace {

// Its bytes read the same in both directions, so a reader can recognise the block before it knows
// the byte order, which kByteOrderMagic then tells.
constexpr U32 kSectionHeader = 0x0A0D0D0A;
constexpr U32 kInterfaceDescription = 0x00000001;
constexpr U32 kEnhancedPacket = 0x00000006;
constexpr U32 kByteOrderMagic = 0x1A2B3C4D;
constexpr U16 kOptionEnd = 0;
constexpr U16 kOptionComment = 1;
constexpr U16 kShbUserApplication = 4;
constexpr U16 kIfName = 2;
constexpr U16 kIfDescription = 3;
constexpr U16 kIfTimestampResolution = 9;
constexpr U16 kEpbFlags = 2;
constexpr U8 kNanoseconds = 9; // if_tsresol: 10^-9 seconds

void Put16(std::string& out, U16 value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, U32 value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void Pad(std::string& out) {
    while (out.size() % 4 != 0)
        out += '\0';
}

// An option's length is 16 bits: a longer text is cut there.
void Option(std::string& out, U16 code, const std::string& value) {
    // Callers can pass optional texts as they are: an empty one leaves no option behind.
    if (value.empty()) return;
    const std::string text = value.substr(0, 0xFFFF);
    Put16(out, code);
    Put16(out, static_cast<U16>(text.size()));
    out += text;
    // The stored length leaves out the padding: a five-byte text records 5 and is followed by
    // three zero bytes. Pad looks at the size of the whole body, so the fixed fields before the
    // options must end on a multiple of four.
    Pad(out);
}

void EndOfOptions(std::string& out) {
    Put16(out, kOptionEnd);
    Put16(out, 0);
}

// Type, total length, the body, the total length again.
std::string Block(U32 type, const std::string& body) {
    std::string out;
    // The 12 bytes are the type and the two copies of the length. The body must already be padded
    // to four bytes, as Block adds no padding.
    const U32 length = static_cast<U32>(body.size() + 12);
    Put32(out, type);
    Put32(out, length);
    out += body;
    Put32(out, length);
    return out;
}

} // namespace

std::string SectionHeader(const std::string& application, const std::string& comment) {
    std::string body;
    Put32(body, kByteOrderMagic);
    Put16(body, 1); // version 1.0
    Put16(body, 0);
    Put32(body, 0xFFFFFFFF); // section length not known: 64 bits of -1
    Put32(body, 0xFFFFFFFF);
    Option(body, kOptionComment, comment);
    Option(body, kShbUserApplication, application);
    EndOfOptions(body);
    return Block(kSectionHeader, body);
}

std::string InterfaceDescription(U16 linkType, const std::string& name, const std::string& description) {
    std::string body;
    Put16(body, linkType);
    Put16(body, 0);
    Put32(body, 0); // no snap length
    Option(body, kIfName, name);
    Option(body, kIfDescription, description);
    Option(body, kIfTimestampResolution, std::string(1, static_cast<char>(kNanoseconds)));
    EndOfOptions(body);
    return Block(kInterfaceDescription, body);
}

std::string EnhancedPacket(const Packet& packet) {
    std::string body;
    Put32(body, packet.interface);
    // The 64-bit time goes out as two words, the upper one first, although each word has its low
    // byte first.
    Put32(body, static_cast<U32>(packet.nanoseconds >> 32));
    Put32(body, static_cast<U32>(packet.nanoseconds & 0xFFFFFFFF));
    Put32(body, static_cast<U32>(packet.data.size()));
    Put32(body, static_cast<U32>(packet.data.size()));
    body += packet.data;
    Pad(body);
    Option(body, kOptionComment, packet.comment);
    std::string flags;
    Put32(flags, packet.flags);
    // The four flag bytes are not an empty string even when zero, so Option would not skip them by
    // itself.
    if (packet.flags != 0) Option(body, kEpbFlags, flags);
    EndOfOptions(body);
    return Block(kEnhancedPacket, body);
}

U64 Nanoseconds(U64 sample, U32 rate) {
    constexpr U64 kPerSecond = 1000000000;
    // A rate of 0 counts as 1, which avoids a division by zero. Whole seconds and the rest are
    // converted apart: sample 25000003 at 10 MHz gives 2000000000 + 500000300 ns. Multiplying the
    // sample number directly would overflow beyond about 18.4 billion samples.
    const U64 r = rate == 0 ? 1 : rate;
    // The remainder is below the rate, so its product stays within 64 bits.
    return sample / r * kPerSecond + sample % r * kPerSecond / r;
}

} // namespace vornak::pcapng
