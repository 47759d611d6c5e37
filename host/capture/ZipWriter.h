// A zip archive written as libzip closes it, straight to where it goes: each
// member's bytes are made only when libzip reads that member (in the order
// the members were added), so an archive of many large members never holds
// more than one of them.
#pragma once

#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SdkTypes.h>

struct zip;

namespace vornak {

// Where the archive's bytes go. libzip goes back to each member's header
// once its data is written, so a target takes writes at any offset.
class ZipTarget {
  public:
    virtual ~ZipTarget() = default;
    // Throws CommandError (a write failure).
    virtual void WriteAt(U64 offset, const char* data, std::size_t size) = 0;
};

// The archive in memory, for an output that cannot be written at an offset
// (standard output, a pipe).
class ZipInMemory : public ZipTarget {
  public:
    void WriteAt(U64 offset, const char* data, std::size_t size) override;
    const std::string& Bytes() const { return mBytes; }

  private:
    std::string mBytes;
};

// A plain file that its writer may write anywhere in, opened by its path.
class ZipFile : public ZipTarget {
  public:
    // `name` is what a failure names.
    ZipFile(const std::string& path, std::string name);
    ~ZipFile() override;
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    void WriteAt(U64 offset, const char* data, std::size_t size) override;
    // Throws when the file cannot be closed.
    void Close();

  private:
    std::string mName;
    int mFd = -1;
};

class ZipWriter {
  public:
    // Fills `bytes` with a member's content, exactly as long as it was said
    // to be. It may throw; the archive then fails with that exception.
    using Fill = std::function<void(std::string& bytes)>;

    // Every member carries `made` as its time. Throws CommandError (a write
    // failure) when libzip cannot start the archive.
    ZipWriter(ZipTarget& target, std::time_t made);
    // Without Close, the archive is dropped unwritten.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A deflated member of `size` bytes, made when the archive reads it.
    void Add(const std::string& name, U64 size, Fill fill);
    // Writes the archive: every member made and written in turn. Rethrows
    // what a fill or the target threw.
    void Close();

    // The states libzip's callbacks work on.
    struct Output;
    struct Member;

  private:
    std::time_t mMade;
    std::unique_ptr<Output> mOutput;
    std::vector<std::unique_ptr<Member>> mMembers;
    zip* mArchive = nullptr;
    // The first exception that ended a callback, thrown on past libzip.
    std::exception_ptr mFailure;
};

} // namespace vornak
