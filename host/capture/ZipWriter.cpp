/*
 * Builds a zip archive through libzip's callback sources, one for the output and one for each
 * member. Adding a member merely registers it; closing the archive makes libzip pull the members'
 * bytes through `MemberCommand` and push the finished archive through `OutputCommand` to the
 * target. Exceptions cannot pass through libzip's C code, so the callbacks park the first one in a
 * slot shared with the writer, and `Close` throws it on. The callback states belong to the writer
 * and have to outlive the libzip archive.
 */
#include "host/capture/ZipWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/io/Errors.h"

namespace vornak {

namespace {

[[noreturn]] void ArchiveFailure(const std::string& what, zip_error_t* error) {
    WriteFailure("cannot build the sigrok session (" + what + "): " + zip_error_strerror(error));
}

// What a member or the output tells libzip that asks for its stat.
void StatOf(void* data, U64 size, std::time_t made) {
    // The sizes are equal and the method is "store" because the callback deals in plain bytes;
    // deflating a member is libzip's own step. libzip goes by the fields that `valid` flags.
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    st->mtime = made;
    st->size = size;
    st->comp_size = size;
    st->comp_method = ZIP_CM_STORE;
    st->encryption_method = ZIP_EM_NONE;
    st->valid = ZIP_STAT_MTIME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                ZIP_STAT_ENCRYPTION_METHOD;
}

} // namespace

void ZipInMemory::WriteAt(U64 offset, const char* data, std::size_t size) {
    const std::size_t at = static_cast<std::size_t>(offset);
    // Grows but never shrinks, so a write back into an earlier header leaves the bytes after it in
    // place.
    if (mBytes.size() < at + size) mBytes.resize(at + size);
    std::memcpy(mBytes.data() + at, data, size);
}

ZipFile::ZipFile(const std::string& path, std::string name) : mName(std::move(name)) {
    // Without O_CREAT the file has to exist already; its old content is cut off here.
    mFd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (mFd < 0) WriteFailure("cannot write " + mName, errno);
}

ZipFile::~ZipFile() {
    // A failed close goes unreported here, as a destructor should not throw; `Close` is the way to
    // learn of it.
    if (mFd >= 0) close(mFd);
}

void ZipFile::WriteAt(U64 offset, const char* data, std::size_t size) {
    while (size > 0) {
        // pwrite may take fewer bytes than asked: if 6 of 10 go out, the next round writes the
        // other 4 at offset + 6. A signal that interrupts the call before anything is written just
        // repeats it.
        const ssize_t n = pwrite(mFd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            WriteFailure("cannot write " + mName, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<U64>(n);
    }
}

void ZipFile::Close() {
    // The member is cleared before the close, so that the destructor does not close the descriptor
    // again when the failure below throws.
    const int fd = mFd;
    mFd = -1;
    if (close(fd) != 0) WriteFailure("cannot write " + mName, errno);
}

// The archive's own source: writes go to the target at the position libzip
// keeps; there is nothing to read, the archive being made anew.
struct ZipWriter::Output {
    ZipTarget* target = nullptr;
    std::time_t made = 0;
    // Points at the writer's `mFailure`, the one slot that the output and the members share.
    std::exception_ptr* failure = nullptr;
    U64 position = 0;
    // The furthest byte written so far, not the current position: seeks are measured and checked
    // against it.
    U64 size = 0;
    zip_error_t error{};
};

// A member: its bytes are made at its first open and given up at its close.
struct ZipWriter::Member {
    std::time_t made = 0;
    std::exception_ptr* failure = nullptr;
    // Promised when the member is added, so a stat can be answered before the bytes exist.
    U64 size = 0;
    Fill fill;
    std::string bytes;
    U64 read = 0;
    bool filled = false;
    zip_error_t error{};
};

namespace {

// Runs a callback's work; an exception is kept for the archive to throw once
// libzip has returned, and libzip is told the command failed.
template <typename Work>
zip_int64_t Guarded(std::exception_ptr& failure, zip_error_t& error, int code, Work work) {
    try {
        return work();
    } catch (...) {
        // The first exception is the cause; later ones may just follow from it and are dropped.
        if (!failure) failure = std::current_exception();
        zip_error_set(&error, code, 0);
        return -1;
    }
}

zip_int64_t OutputCommand(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto& out = *static_cast<ZipWriter::Output*>(state);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT:
        StatOf(data, out.size, out.made);
        return sizeof(zip_stat_t);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&out.error, data, len);
    case ZIP_SOURCE_BEGIN_WRITE:
        out.position = 0;
        out.size = 0;
        return 0;
    case ZIP_SOURCE_WRITE:
        return Guarded(*out.failure, out.error, ZIP_ER_WRITE, [&] {
            // After 30 bytes, a seek back to 14 and a write of 12, the position is 26 and the size
            // is still 30. Both move only once the target has taken the bytes, since a throw skips
            // them.
            out.target->WriteAt(out.position, static_cast<const char*>(data), static_cast<std::size_t>(len));
            out.position += len;
            out.size = std::max(out.size, out.position);
            return static_cast<zip_int64_t>(len);
        });
    case ZIP_SOURCE_SEEK_WRITE: {
        // Resolves the start, current or end based seek that libzip passes in `data`. A result
        // outside 0 to `size` is refused with the error set, so writes leave no gaps.
        const zip_int64_t to = zip_source_seek_compute_offset(out.position, out.size, data, len, &out.error);
        if (to < 0) return -1;
        out.position = static_cast<U64>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(out.position);
    // An archive made anew has nothing to read; what a rollback drops, the
    // target's owner drops.
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SEEK:
        // Checked against an empty source, where offset 0 is the one valid place.
        return zip_source_seek_compute_offset(0, 0, data, len, &out.error) < 0 ? -1 : 0;
    default:
        zip_error_set(&out.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_int64_t MemberCommand(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto& member = *static_cast<ZipWriter::Member*>(state);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        // Seeking is not offered, so libzip has to take the bytes front to back. The -1 ends the
        // argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_STAT:
        StatOf(data, member.size, member.made);
        return sizeof(zip_stat_t);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&member.error, data, len);
    case ZIP_SOURCE_OPEN:
        // Made once: the bytes come from a source that moves on.
        return Guarded(*member.failure, member.error, ZIP_ER_READ, [&] {
            if (member.filled) InternalError("a zip member was read twice");
            member.filled = true;
            member.fill(member.bytes);
            // The size has to match, as the stat has already told libzip `size`.
            if (member.bytes.size() != member.size)
                InternalError("a zip member came out of another size than it was said to be");
            member.read = 0;
            return zip_int64_t{0};
        });
    case ZIP_SOURCE_READ: {
        // A 10-byte member read 4 bytes at a time gives 4, 4, 2 and then 0, which libzip takes as
        // the end.
        const U64 n = std::min<U64>(len, member.bytes.size() - member.read);
        std::memcpy(data, member.bytes.data() + member.read, static_cast<std::size_t>(n));
        member.read += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        // Swapping with an empty string gives the memory back; `clear` would keep the buffer, and
        // large members would pile up.
        std::string().swap(member.bytes);
        return 0;
    // Nothing to free: the writer owns the state and drops it in its destructor.
    case ZIP_SOURCE_FREE:
        return 0;
    default:
        zip_error_set(&member.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

ZipWriter::ZipWriter(ZipTarget& target, std::time_t made) : mMade(made), mOutput(std::make_unique<Output>()) {
    mOutput->target = &target;
    mOutput->made = made;
    mOutput->failure = &mFailure;
    zip_error_init(&mOutput->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(OutputCommand, mOutput.get(), &error);
    if (source == nullptr) ArchiveFailure("memory", &error);
    // ZIP_TRUNCATE starts an empty archive whatever the source holds. On success the archive owns
    // the source; on failure it is still ours to free.
    mArchive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (mArchive == nullptr) {
        zip_source_free(source);
        ArchiveFailure("open", &error);
    }
}

ZipWriter::~ZipWriter() {
    // Has to come first: discarding frees the sources, which calls back into the output's and the
    // members' states.
    if (mArchive != nullptr) zip_discard(mArchive);
    for (const auto& member : mMembers)
        zip_error_fini(&member->error);
    zip_error_fini(&mOutput->error);
}

void ZipWriter::Add(const std::string& name, U64 size, Fill fill) {
    auto member = std::make_unique<Member>();
    member->made = mMade;
    member->failure = &mFailure;
    member->size = size;
    member->fill = std::move(fill);
    zip_error_init(&member->error);
    zip_source_t* source = zip_source_function(mArchive, MemberCommand, member.get());
    // Stored before the checks, so the state lives on and its error is cleaned up even when adding
    // fails. The vector holds pointers, so the address given to libzip stays good as it grows.
    mMembers.push_back(std::move(member));
    if (source == nullptr) ArchiveFailure(name, zip_get_error(mArchive));
    // A name added twice replaces the earlier entry. As with the archive's own source, libzip owns
    // the member's source only once this succeeds.
    if (zip_file_add(mArchive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        ArchiveFailure(name, zip_get_error(mArchive));
    }
}

void ZipWriter::Close() {
    // The fills and the target's writes run inside this call. On failure the archive stays open
    // for the destructor to discard, and a parked exception is preferred to libzip's more general
    // error.
    if (zip_close(mArchive) < 0) {
        if (mFailure) std::rethrow_exception(mFailure);
        ArchiveFailure("close", zip_get_error(mArchive));
    }
    mArchive = nullptr; // closed: nothing left to discard
}

} // namespace vornak
