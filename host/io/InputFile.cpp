/*
 * Reads a capture through one descriptor, forwards or at given offsets, and cuts text into regions
 * that end on whole lines where they can. Bytes looked at ahead of time wait in a peek buffer,
 * which sequential reads empty before they touch the descriptor again; reads at an offset pass it
 * by. The regions are built on the sequential reads, so a byte-order mark has to be skipped before
 * the first region is taken. Failures leave as a CommandError that names the input.
 */
#include "host/io/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/io/Errors.h"

namespace vornak {

void InputError(const std::string& file, const std::string& where, const std::string& problem) {
    BadInput(where.empty() ? file + ": " + problem : file + ": " + where + ": " + problem);
}

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string LineWhere(U64 line) { return "line " + std::to_string(line); }
std::string ByteWhere(U64 offset) { return "byte " + std::to_string(offset); }

InputFile::InputFile(const std::string& path) : mPath(path), mName(InputName(path)) {
    if (IsStandardInput()) {
        // Borrowed, not opened here, so the destructor leaves it open.
        mFd = STDIN_FILENO;
        return;
    }
    mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mFd < 0) InputError(mName, "", std::string("cannot open: ") + std::strerror(errno));
    // Opening a folder for reading succeeds, so it has to be told apart here. The destructor does
    // not run when a constructor throws, hence the close by hand.
    struct stat info {};
    if (::fstat(mFd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(mFd);
        mFd = -1;
        InputError(mName, "", "is a folder, not a capture file");
    }
}

InputFile::~InputFile() {
    if (mFd >= 0 && !IsStandardInput()) ::close(mFd);
}

// 0 can also mean an empty regular file or a failed look; IsRegular tells a stream from an empty
// file.
U64 InputFile::Size() const {
    struct stat info {};
    if (::fstat(mFd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<U64>(info.st_size);
}

bool InputFile::IsRegular() const {
    struct stat info {};
    return ::fstat(mFd, &info) == 0 && S_ISREG(info.st_mode);
}

std::size_t InputFile::ReadFromDescriptor(U8* into, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(mFd, into, count);
        if (got >= 0) {
            // Counted as bytes leave the descriptor: peeked ones count at the peek and not again
            // when Read hands them out.
            mConsumed.fetch_add(static_cast<U64>(got), std::memory_order_relaxed);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) InputError(mName, "", std::string("cannot read: ") + std::strerror(errno));
    }
}

// For use before the first Read. The view starts at the buffer's first byte even after a skipped
// mark, is shorter than `count` when the file ends early, and holds only until the next Peek or
// Read, which may move or free the buffer.
std::string_view InputFile::Peek(std::size_t count) {
    while (mPeeked.size() < count) {
        const std::size_t had = mPeeked.size();
        mPeeked.resize(count);
        const std::size_t got = ReadFromDescriptor(mPeeked.data() + had, count - had);
        mPeeked.resize(had + got);
        if (got == 0) break;
    }
    const std::size_t n = std::min(count, mPeeked.size());
    return std::string_view(reinterpret_cast<const char*>(mPeeked.data()), n);
}

bool InputFile::SkipByteOrderMark() {
    if (mPeekPos != 0 || Peek(3) != std::string_view("\xEF\xBB\xBF", 3)) return false;
    mPeekPos = 3;
    return true;
}

// May return less than `count` with more still to come, since one call never joins peeked bytes to
// fresh ones: with 16 bytes peeked and a mark of 3 skipped, a Read of 4096 gives 13.
std::size_t InputFile::Read(U8* into, std::size_t count) {
    if (mPeekPos < mPeeked.size()) {
        const std::size_t n = std::min(count, mPeeked.size() - mPeekPos);
        std::memcpy(into, mPeeked.data() + mPeekPos, n);
        mPeekPos += n;
        if (mPeekPos == mPeeked.size()) {
            mPeeked = std::vector<U8>();
            mPeekPos = 0;
        }
        return n;
    }
    return ReadFromDescriptor(into, count);
}

std::size_t InputFile::ReadFull(U8* into, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        const std::size_t got = Read(into + total, count - total);
        if (got == 0) break;
        total += got;
    }
    return total;
}

std::size_t InputFile::ReadFullAt(U8* into, std::size_t count, U64 offset) const {
    std::size_t total = 0;
    while (total < count) {
        // pread leaves the descriptor's own position alone, so threads disturb neither each other
        // nor Read.
        const ssize_t got = ::pread(mFd, into + total, count - total, static_cast<off_t>(offset + total));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            InputError(mName, ByteWhere(offset + total), std::string("cannot read: ") + std::strerror(errno));
        }
        total += static_cast<std::size_t>(got);
        mConsumed.fetch_add(static_cast<U64>(got), std::memory_order_relaxed);
    }
    return total;
}

namespace {

// A small file needs no more than its own size (and a byte to see its end).
std::size_t FirstBufferSize(const InputFile& file, std::size_t blockSize) {
    const U64 size = file.Size();
    // With the spare byte, a 100-byte file leaves room in its buffer of 101, so the fill loop
    // reads once more, gets 0 and knows the end without growing the buffer.
    return size != 0 && size < blockSize ? static_cast<std::size_t>(size) + 1 : blockSize;
}

} // namespace

TextRegions::TextRegions(InputFile& file, std::size_t blockSize, bool cutAtBlanks)
    : mFile(file), mBuffer(FirstBufferSize(file, blockSize)), mCutAtBlanks(cutAtBlanks) {}

namespace {

// The end of the last blank (a byte at or below ' ') in [begin, end), or null.
const char* AfterLastBlank(const char* begin, const char* end) {
    for (const char* p = end; p != begin; --p)
        if (static_cast<unsigned char>(p[-1]) <= ' ') return p;
    return nullptr;
}

} // namespace

bool TextRegions::Next(const char*& begin, const char*& end) {
    // Drop the region just handed out, keeping its unfinished last line.
    mRegionOffset += mRegionEnd;
    // This overwrites the region handed out before, so its pointers end here. The ranges may
    // overlap, which memcpy does not allow.
    std::memmove(mBuffer.data(), mBuffer.data() + mRegionEnd, mFilled - mRegionEnd);
    mFilled -= mRegionEnd;
    mRegionEnd = 0;

    std::size_t searched = 0; // bytes known to hold no line end
    for (;;) {
        while (!mEof && mFilled < mBuffer.size()) {
            const std::size_t got =
                mFile.Read(reinterpret_cast<U8*>(mBuffer.data() + mFilled), mBuffer.size() - mFilled);
            if (got == 0) mEof = true;
            mFilled += got;
        }
        if (mFilled == 0) return false;
        // With "ab\ncd" in the buffer the region is "ab\n", and "cd" moves to the front at the
        // next call.
        const void* lineEnd = ::memrchr(mBuffer.data() + searched, '\n', mFilled - searched);
        if (lineEnd != nullptr) {
            mRegionEnd = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - mBuffer.data()) + 1;
            break;
        }
        if (mEof) {
            mRegionEnd = mFilled;
            mLastLineCut = true; // the region holds no line end at all
            break;
        }
        if (mCutAtBlanks && mFilled == mBuffer.size()) {
            // Bytes before `searched` hold no blank either, or an earlier pass would have cut
            // there.
            if (const char* blank = AfterLastBlank(mBuffer.data() + searched, mBuffer.data() + mFilled)) {
                mRegionEnd = static_cast<std::size_t>(blank - mBuffer.data());
                break;
            }
        }
        if (mBuffer.size() >= kMaxLine)
            InputError(mFile.Name(), ByteWhere(mRegionOffset), "a line longer than 64 MiB");
        // The buffer is full without a place to cut. It doubles, from 4 MiB to 64 MiB in four
        // steps, and only the new bytes are searched; a full buffer of 64 MiB is refused above.
        searched = mFilled;
        mBuffer.resize(std::min(mBuffer.size() * 2, kMaxLine));
    }
    // Set only now, because a resize may have moved the buffer.
    begin = mBuffer.data();
    end = begin + mRegionEnd;
    return true;
}

U64 TextRegions::OffsetAt(const char* position) const {
    return mRegionOffset + static_cast<U64>(position - mBuffer.data());
}

} // namespace vornak
