/*
 * Turns RF frames into pcapng blocks and hands each block to a sink as a string. The constructor
 * emits the section header. Add then drops the frames that cannot be shown, has Interface describe
 * a protocol the first time it is met, and emits one enhanced packet built by PacketData and
 * Comment. Blocks must reach the sink in that order, since a packet names its interface by the
 * position of its description.
 */
#include "host/session/pcap/RfPcap.h"

#include "host/session/pcap/Pcapng.h"

namespace vornak {

namespace {

constexpr U16 kLinkIso14443 = 264;
constexpr U16 kLinkExportedPdu = 252;
constexpr U16 kLinkUser0 = 147;

// LINKTYPE_ISO_14443's pseudo-header: version 0, the event, the data's length.
constexpr U8 kPcdToPicc = 0xFE;
constexpr U8 kPiccToPcd = 0xFF;
constexpr U8 kPcdToPiccCrcDropped = 0xFA;
constexpr U8 kPiccToPcdCrcDropped = 0xFB;

// Exported PDU tags: the name of the dissector, and the end of the tags.
constexpr U16 kTagDissectorName = 12;
constexpr U16 kTagEnd = 0;

// vornak's ISO15693 header: the direction from the reader's side, then
// whether the CRC bytes are in the data.
constexpr U8 kReaderToTag = 0x00;
constexpr U8 kTagToReader = 0x01;

struct Link {
    rf::Protocol protocol;
    U16 type;
    const char* name;
    const char* description;
};
// ISO14443A and B share a link type but stay separate interfaces, because Interface tells them
// apart by protocol. A protocol without a row here is left out by Add.
const Link kLinks[] = {
    {rf::Protocol::Iso14443A, kLinkIso14443, "TRF7970A ISO14443A", "RF frames of the TRF7970A, ISO14443A"},
    {rf::Protocol::Iso14443B, kLinkIso14443, "TRF7970A ISO14443B", "RF frames of the TRF7970A, ISO14443B"},
    {rf::Protocol::Felica, kLinkExportedPdu, "TRF7970A FeliCa", "RF frames of the TRF7970A, FeliCa"},
    {rf::Protocol::Iso15693, kLinkUser0, "TRF7970A ISO15693",
     "RF frames of the TRF7970A, ISO15693: vornak-iso15693.lua dissects them (DLT USER0)"},
};

const Link* LinkOf(rf::Protocol protocol) {
    for (const Link& link : kLinks)
        if (link.protocol == protocol) return &link;
    return nullptr;
}

// Keeps the low 16 bits, high byte first: 264 becomes 01 08.
void Big16(std::string& out, std::size_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// The range is half-open, and an empty or reversed one gives an empty string. FeliCa relies on
// this: two bytes with a checked CRC ask for 1 to 0.
std::string Bytes(const std::vector<U8>& bytes, std::size_t from, std::size_t to) {
    return from >= to
               ? std::string()
               : std::string(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

bool CrcInBytes(const trf::RfFrame& frame) {
    return frame.crc == rf::CrcStatus::Ok || frame.crc == rf::CrcStatus::Bad ||
           frame.crc == rf::CrcStatus::None;
}

std::string PacketData(const trf::RfFrame& frame, const Link& link) {
    // The role counts here, while the packet flags in Add use frame.direction alone, so the two
    // need not agree.
    const bool fromReader = rf::FromReader(frame.direction, frame.role) == rf::Direction::Tx;
    const std::string bytes = Bytes(frame.bytes, 0, frame.bytes.size());
    std::string data;
    switch (link.protocol) {
    case rf::Protocol::Iso14443A:
    case rf::Protocol::Iso14443B: {
        // A two-byte reader frame starts 00 FE 00 02, or 00 FA 00 02 when the status is Chip.
        const bool dropped = frame.crc == rf::CrcStatus::Chip;
        data += '\0';
        data += static_cast<char>(fromReader ? (dropped ? kPcdToPiccCrcDropped : kPcdToPicc)
                                             : (dropped ? kPiccToPcdCrcDropped : kPiccToPcd));
        Big16(data, bytes.size());
        return data + bytes;
    }
    // Add has ensured at least two bytes, so taking the CRC off the size cannot wrap below zero.
    // Six bytes with a good CRC give an end of 4, and bytes 1 to 3 are kept.
    case rf::Protocol::Felica: {
        // The dissector reads from the command code: the length byte and the CRC are left out.
        const std::size_t end =
            frame.bytes.size() - (frame.crc == rf::CrcStatus::Ok || frame.crc == rf::CrcStatus::Bad ? 2 : 0);
        // The explicit length keeps the two NULs that pad the name to a multiple of four; without
        // it the string would end at the first NUL.
        const std::string name("felica\0\0", 8);
        Big16(data, kTagDissectorName);
        Big16(data, name.size());
        data += name;
        Big16(data, kTagEnd);
        Big16(data, 0);
        return data + Bytes(frame.bytes, 1, end);
    }
    case rf::Protocol::Iso15693:
        data += static_cast<char>(fromReader ? kReaderToTag : kTagToReader);
        data += static_cast<char>(CrcInBytes(frame) ? 1 : 0);
        return data + bytes;
    case rf::Protocol::Unknown:
        break;
    }
    return data;
}

// Two errors and a tag give "summary [error: a, b]; tag T, UID U".
std::string Comment(const trf::RfFrame& frame) {
    std::string text = frame.summary;
    for (std::size_t i = 0; i < frame.errors.size(); ++i)
        text += (i == 0 ? " [error: " : ", ") + std::string(trf::RfErrorName(frame.errors[i]));
    if (!frame.errors.empty()) text += "]";
    if (frame.tag) text += "; tag " + frame.tag->type + ", UID " + frame.tag->uid;
    return text;
}

} // namespace

RfPcapWriter::RfPcapWriter(std::function<void(const std::string&)> sink, const TimeBase& time,
                           const std::string& source)
    : mSink(std::move(sink)), mTime(time) {
    // Calls the member, as the parameter has already been moved from.
    mSink(pcapng::SectionHeader("vornak", "RF frames of " + source +
                                              " as the TRF7970A sent and received them;"
                                              " times from the capture's first sample"));
}

// Returns the protocol's index in mInterfaces, adding it on first use: FeliCa then ISO14443A get 0
// and 1, and a later FeliCa frame gets 0 again with no second description. The protocol must have
// a row in kLinks, since the lookup is dereferenced unchecked.
U32 RfPcapWriter::Interface(rf::Protocol protocol) {
    for (std::size_t i = 0; i < mInterfaces.size(); ++i)
        if (mInterfaces[i] == protocol) return static_cast<U32>(i);
    const Link& link = *LinkOf(protocol);
    mSink(pcapng::InterfaceDescription(link.type, link.name, link.description));
    mInterfaces.push_back(protocol);
    return static_cast<U32>(mInterfaces.size() - 1);
}

void RfPcapWriter::Add(const trf::RfFrame& frame) {
    const Link* link = LinkOf(frame.protocol);
    const bool felicaWithoutCode = frame.protocol == rf::Protocol::Felica && frame.bytes.size() < 2;
    // Tested before Interface is called, so a protocol whose frames are all left out gets no
    // interface description.
    if (!link || frame.kind != trf::RfFrameKind::Frame || frame.bytes.empty() || felicaWithoutCode) {
        ++mLeftOut;
        return;
    }
    pcapng::Packet packet;
    // May send a description to the sink, so it has to run before the packet is sent.
    packet.interface = Interface(frame.protocol);
    packet.nanoseconds = pcapng::Nanoseconds(frame.startSample, mTime.rate);
    packet.data = PacketData(frame, *link);
    packet.flags = frame.direction == rf::Direction::Tx ? pcapng::kOutbound : pcapng::kInbound;
    if (frame.Has(trf::RfError::Crc)) packet.flags |= pcapng::kCrcError;
    packet.comment = Comment(frame);
    mSink(pcapng::EnhancedPacket(packet));
    ++mWritten;
}

} // namespace vornak
