/*
 * Rebuilds a readable zip from an archive whose end is missing. A first pass walks the local
 * headers from byte 0, each one giving the start of the next, and gathers the entries that lie
 * wholly within the file. A second pass copies those bytes unchanged to an unlinked temporary
 * file, then appends a central directory and end record made from the saved headers. The result
 * owns that file's descriptor.
 */
#include "host/capture/SrSalvage.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/io/InputFile.h"
#include "host/io/Spool.h"

namespace vornak {

namespace {

// The zip format's records, as far as a directory for stored or deflated
// entries without a data descriptor needs them.
constexpr U32 kLocalSignature = 0x04034b50;
constexpr U32 kCentralSignature = 0x02014b50;
constexpr U32 kEndSignature = 0x06054b50;
constexpr std::size_t kLocalSize = 30;
constexpr U16 kDataDescriptorFlag = 1u << 3;
constexpr U32 kZip64Size = 0xffffffffu;
constexpr U16 kMadeBy = 20; // zip 2.0
constexpr std::size_t kCopyBlock = std::size_t{4} << 20;

U16 Get16(const U8* p) { return static_cast<U16>(p[0] | p[1] << 8); }
// The high half is widened to U32 before the shift, since a U16 promotes to int and a set top bit
// would overflow it.
U32 Get32(const U8* p) { return static_cast<U32>(Get16(p) | static_cast<U32>(Get16(p + 2)) << 16); }
void Put16(std::string& out, U32 v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, U32 v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// Returns fewer bytes than asked at the end of the file or on a read error, so callers compare the
// count. pread leaves the descriptor's own position alone.
std::size_t ReadAt(int fd, U8* into, std::size_t count, U64 offset) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void WriteAll(int fd, const void* bytes, std::size_t count, const std::string& name) {
    const auto* at = static_cast<const char*>(bytes);
    for (std::size_t done = 0; done < count;) {
        const ssize_t put = ::write(fd, at + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so it is reported as a full disk.
        if (put <= 0)
            InputError(name, "",
                       "cannot write the whole entries of the cut session to " + TemporaryFolder() + ": " +
                           std::strerror(put < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(put);
    }
}

// One whole entry: its local header's fields, for its directory record.
struct Entry {
    U64 offset = 0;
    // Zeroed, so the fields of a header that was read only in part come out as 0 rather than
    // garbage.
    U8 header[kLocalSize] = {};
    std::string name;
};

} // namespace

SalvagedArchive::~SalvagedArchive() {
    if (fd >= 0) ::close(fd);
}

// Null means no local header at byte 0. A result with entries 0 and fd -1 means a zip start with
// nothing whole to keep.
std::unique_ptr<SalvagedArchive> SalvageCutArchive(int fd, U64 size, const std::string& name) {
    std::vector<Entry> entries;
    auto salvaged = std::make_unique<SalvagedArchive>();
    salvaged->cutAt = size;
    U64 at = 0;
    for (;;) {
        Entry e;
        e.offset = at;
        const std::size_t got = ReadAt(fd, e.header, kLocalSize, at);
        if (got >= 4 && Get32(e.header) == kCentralSignature) break; // cut in the directory
        // Fewer than four bytes cannot hold a signature, so a short tail counts as a cut too.
        if (got < 4 || Get32(e.header) != kLocalSignature) {
            if (entries.empty()) return nullptr;
            if (got == 0) break; // cut right after an entry
            salvaged->cutIn = "after '" + entries.back().name + "'";
            break;
        }
        const U16 flags = Get16(e.header + 6), nameLength = Get16(e.header + 26),
                  extra = Get16(e.header + 28);
        const U32 packed = Get32(e.header + 18), unpacked = Get32(e.header + 22);
        e.name.resize(nameLength);
        const bool named = got == kLocalSize && ReadAt(fd, reinterpret_cast<U8*>(e.name.data()), nameLength,
                                                       at + kLocalSize) == nameLength;
        // Without its size in the local header (a data descriptor, zip64)
        // an entry's end cannot be found: it and what follows are lost.
        const U64 end = at + kLocalSize + nameLength + extra + packed;
        // The sum was made in 64 bits, so large sizes cannot wrap past this check. An entry at 0
        // with a 7-byte name, no extra field and 100 packed bytes ends at 137, and is whole only
        // if size is at least 137.
        if (!named || (flags & kDataDescriptorFlag) != 0 || packed == kZip64Size || unpacked == kZip64Size ||
            end > size) {
            if (entries.empty() && !named) return salvaged; // cut in the first header
            // With no name read, an earlier entry must exist, because the return above took the
            // other case.
            salvaged->cutIn =
                named ? "in '" + e.name + "'" : "in the header after '" + entries.back().name + "'";
            break;
        }
        entries.push_back(std::move(e));
        // Stays at the end of the last whole entry, which is also how many bytes get copied.
        at = end;
    }
    if (entries.empty()) return salvaged; // nothing whole: the caller says so

    const std::string folder = TemporaryFolder();
    std::string path = folder + "/vornak-salvage.XXXXXX";
    // mkstemp fills in the X's in place. Once unlinked, the file lives only as long as this
    // descriptor.
    salvaged->fd = ::mkstemp(path.data());
    if (salvaged->fd < 0)
        InputError(name, "",
                   "cannot make a temporary file in " + folder +
                       " for the cut session: " + std::strerror(errno));
    ::unlink(path.c_str());
    std::vector<U8> block(kCopyBlock);
    // Copying from byte 0 keeps every entry at its old offset, so the saved offsets go into the
    // directory as they are.
    for (U64 copied = 0; copied < at;) {
        const std::size_t want = static_cast<std::size_t>(std::min<U64>(block.size(), at - copied));
        if (ReadAt(fd, block.data(), want, copied) != want)
            InputError(name, ByteWhere(copied), "cannot read it again");
        WriteAll(salvaged->fd, block.data(), want, name);
        copied += want;
    }
    std::string directory;
    for (const Entry& e : entries) {
        // Each record is 46 fixed bytes plus the name, 53 for a 7-byte name.
        Put32(directory, kCentralSignature);
        Put16(directory, kMadeBy);
        // version needed, flags, method, time, date, CRC, sizes: as the local header has them
        directory.append(reinterpret_cast<const char*>(e.header + 4), 22);
        Put16(directory, static_cast<U32>(e.name.size()));
        Put16(directory, 0); // extra field
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, static_cast<U32>(e.offset));
        directory += e.name;
    }
    std::string end;
    Put32(end, kEndSignature);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<U32>(entries.size()));
    Put16(end, static_cast<U32>(entries.size()));
    Put32(end, static_cast<U32>(directory.size()));
    // The directory starts right where the copied entries stop.
    Put32(end, static_cast<U32>(at));
    Put16(end, 0);
    WriteAll(salvaged->fd, directory.data(), directory.size(), name);
    // The writes leave the position at the end of the file, hence the rewind for whoever reads it
    // next.
    WriteAll(salvaged->fd, end.data(), end.size(), name);
    ::lseek(salvaged->fd, 0, SEEK_SET);
    salvaged->entries = entries.size();
    return salvaged;
}

} // namespace vornak
