// An output that appears whole or not at all. Its name is resolved first
// (host/io/OutputPath.h): a plain file, new or existing (at the end of any
// symbolic link), is written to a staging file beside it (".NAME.part.PID.N",
// made at the first write) and renamed over it once everything is written,
// keeping the mode and owner of the file it replaces. Standard output ("-",
// /dev/stdout, /dev/fd/N) and an existing device, FIFO or socket are written
// in place as the text comes, never staged or renamed over.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/io/OutputPath.h"

namespace vornak {

class OutputPipe;

class OutputFile {
  public:
    // Throws CommandError (a write failure) when the target cannot be
    // written: a missing or locked folder, a folder in its place, a file
    // the user may not write.
    explicit OutputFile(const std::string& path);
    // Without Commit the staging file is removed and the target untouched.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Buffered; a failure to write names the target.
    void Write(const char* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Writes what is buffered now: a reader at the other end of standard
    // output sees every line so far.
    void WriteThrough() { Flush(); }

    // Which lines of a writer's text to keep, asked in order.
    using LineFilter = std::function<bool(std::string_view line)>;

    // For a writer that opens a file by its name (the plug-in's export) and
    // writes no text through Write: where it writes. A plain file's writer
    // writes the staging file itself; any other target, or a filtered text,
    // is read from a pipe of that name and written on here line by line as
    // it comes (where no pipe can be named, from a file of mode 0600 in the
    // temporary folder, TMPDIR).
    const std::string& WritePath(LineFilter keep = {});
    // Once that writer has closed its file: writes on the rest; throws a
    // failure to write it.
    void EndWritePath();

    // Moves the finished file into place (or writes the rest in place);
    // throws on failure.
    void Commit();

    // Replaced whole at Commit; otherwise written in place as it comes.
    bool Staged() const { return mKind == OutputKind::Staged; }
    const std::string& Path() const { return mPath; }
    // The target as a message names it: "standard output" for "-".
    const std::string& Name() const { return mName; }

  private:
    void Flush();
    void OpenStaging();
    void CloseOwnFile();
    void PassOn(const char* data, std::size_t size);
    [[noreturn]] void Fail(const std::string& what, int error) const;

    std::string mPath;
    std::string mName;
    OutputKind mKind = OutputKind::Staged;
    std::string mTarget; // where the links end
    bool mExists = false;
    struct stat mOld {};  // the file replaced, where it exists
    std::string mStaging; // our file until Commit, beside the target
    std::string mWritePath;
    std::string mSpool; // the writer's file in TMPDIR where no pipe can be named
    std::unique_ptr<OutputPipe> mPipe;
    LineFilter mKeep;
    int mFd = -1;
    bool mOwnsFd = false;
    bool mCommitted = false;
    std::string mBuffer;
};

} // namespace vornak
