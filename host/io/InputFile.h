// A capture file read in big blocks, from a path or from standard input, and
// the messages that point into it.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include <SdkTypes.h>

namespace vornak {

// Throws CommandError (refused input) as "FILE: WHERE: PROBLEM" (WHERE may be
// empty, e.g. "line 12" or "byte 4096").
[[noreturn]] void InputError(const std::string& file, const std::string& where, const std::string& problem);
std::string LineWhere(U64 line);
// The name of an input in messages: its path, or "standard input" for "-".
std::string InputName(const std::string& path);
std::string ByteWhere(U64 offset);

class InputFile {
  public:
    // "-" reads standard input. Throws when the file cannot be opened.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The path, or "standard input", for messages.
    const std::string& Name() const { return mName; }
    const std::string& Path() const { return mPath; }
    bool IsStandardInput() const { return mPath == "-"; }

    // The size of a regular file, 0 for a stream.
    U64 Size() const;
    // A regular file (standard input too, when it is one), not a pipe or device.
    bool IsRegular() const;
    int Descriptor() const { return mFd; }

    // The first bytes of the file, without consuming them.
    std::string_view Peek(std::size_t count);

    // Passes over a UTF-8 byte-order mark at the start, which some editors
    // put before text; true when there was one.
    bool SkipByteOrderMark();

    // Up to `count` bytes; 0 only at the end of the file. Throws on read errors.
    std::size_t Read(U8* into, std::size_t count);
    // Reads until `count` bytes or the end of the file.
    std::size_t ReadFull(U8* into, std::size_t count);
    // The same at an offset of a regular file, from any thread.
    std::size_t ReadFullAt(U8* into, std::size_t count, U64 offset) const;

    // Bytes read so far by any of the calls above, for a progress bar on
    // another thread.
    U64 Consumed() const { return mConsumed.load(std::memory_order_relaxed); }

  private:
    std::size_t ReadFromDescriptor(U8* into, std::size_t count);

    std::string mPath;
    std::string mName;
    int mFd = -1;
    std::vector<U8> mPeeked;
    std::size_t mPeekPos = 0;
    mutable std::atomic<U64> mConsumed{0};
};

// A text file handed out as regions of whole lines, in a buffer that grows only
// for a line longer than it. A reader of blank-separated words may take
// regions that end after a blank instead, where a line is longer than the
// buffer: the buffer then grows only for a word longer than it.
class TextRegions {
  public:
    static constexpr std::size_t kBlockSize = std::size_t{4} << 20;
    explicit TextRegions(InputFile& file, std::size_t blockSize = kBlockSize, bool cutAtBlanks = false);

    // The next region [begin, end): whole lines, the last one ending in '\n'
    // except at the end of the file. False at the end.
    bool Next(const char*& begin, const char*& end);

    // Byte offset in the file of a position in the current region.
    U64 OffsetAt(const char* position) const;

    // After the last region: whether the file's last line lacks its line
    // end, the mark of a file cut short.
    bool LastLineCut() const { return mLastLineCut; }
    static constexpr const char* kCutShortWarning =
        "the last line has no line end: the file may be cut short";

    // A line beyond this is refused rather than buffered.
    static constexpr std::size_t kMaxLine = std::size_t{64} << 20;

  private:
    InputFile& mFile;
    std::vector<char> mBuffer;
    std::size_t mFilled = 0;    // bytes in the buffer
    std::size_t mRegionEnd = 0; // end of the region handed out
    U64 mRegionOffset = 0;      // file offset of the buffer's first byte
    bool mEof = false;
    bool mLastLineCut = false;
    bool mCutAtBlanks = false;
};

} // namespace vornak
