#include "support/ZipWriter.h"

#include <zlib.h>

#include "support/FuzzSupport.h"

namespace fuzzsupport {

namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kDate1980 = (0 << 9) | (1 << 5) | 1; // 1980-01-01

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& bytes) {
    z_stream stream{};
    FUZZ_REQUIRE(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    FUZZ_REQUIRE(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

void ZipWriter::Add(const std::string& name, const std::string& bytes, bool deflate) {
    Entry entry;
    entry.name = name;
    entry.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    entry.size = static_cast<std::uint32_t>(bytes.size());
    entry.method = deflate ? kDeflated : kStored;
    const std::string stored = deflate ? RawDeflate(bytes) : bytes;
    entry.storedSize = static_cast<std::uint32_t>(stored.size());
    entry.offset = static_cast<std::uint32_t>(mData.size());

    Put32(mData, 0x04034b50);
    Put16(mData, kVersion);
    Put16(mData, 0); // flags
    Put16(mData, entry.method);
    Put16(mData, 0); // time
    Put16(mData, kDate1980);
    Put32(mData, entry.crc);
    Put32(mData, entry.storedSize);
    Put32(mData, entry.size);
    Put16(mData, static_cast<std::uint32_t>(name.size()));
    Put16(mData, 0); // extra field
    mData += name;
    mData += stored;
    mEntries.push_back(entry);
}

std::string ZipWriter::Finish() const {
    std::string out = mData;
    const std::uint32_t directoryStart = static_cast<std::uint32_t>(out.size());
    for (const Entry& entry : mEntries) {
        Put32(out, 0x02014b50);
        Put16(out, kVersion); // made by
        Put16(out, kVersion); // needed
        Put16(out, 0);
        Put16(out, entry.method);
        Put16(out, 0);
        Put16(out, kDate1980);
        Put32(out, entry.crc);
        Put32(out, entry.storedSize);
        Put32(out, entry.size);
        Put16(out, static_cast<std::uint32_t>(entry.name.size()));
        Put16(out, 0); // extra field
        Put16(out, 0); // comment
        Put16(out, 0); // disk
        Put16(out, 0); // internal attributes
        Put32(out, 0); // external attributes
        Put32(out, entry.offset);
        out += entry.name;
    }
    const std::uint32_t directorySize = static_cast<std::uint32_t>(out.size()) - directoryStart;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(mEntries.size()));
    Put16(out, static_cast<std::uint32_t>(mEntries.size()));
    Put32(out, directorySize);
    Put32(out, directoryStart);
    Put16(out, 0); // comment
    return out;
}

} // namespace fuzzsupport
