// An output that appears whole or not at all: written to a staging file
// beside the target (".NAME.part.PID.N") and renamed over it once everything
// is written. Standard output ("-") is written as the text comes; an existing
// device or pipe is written in place, never renamed over.
#pragma once

#include <string>
#include <vector>

namespace vornak {

class OutputFile {
  public:
    // Throws CommandError (a write failure) when the staging file cannot be
    // made.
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

    // For a writer that opens a file by its name (the plug-in's export) and
    // writes no text through Write: where it writes until Commit. Standard
    // output gets a file in the temporary folder (TMPDIR), copied out at
    // Commit; a device or pipe is its own name.
    const std::string& WritePath();

    // Moves the finished file into place (or copies it to standard output);
    // throws on failure.
    void Commit();

    const std::string& Path() const { return mPath; }
    // The target as a message names it: "standard output" for "-".
    const std::string& Name() const { return mName; }

  private:
    void Flush();
    void CloseOwnFile();
    [[noreturn]] void Fail(const std::string& what, int error) const;

    std::string mPath;
    std::string mName;
    std::string mStaging;   // our file until Commit: beside the target, or in TMPDIR for standard output
    std::string mWritePath; // what WritePath gave out
    int mFd = -1;
    bool mOwnsFd = false;
    bool mToStdout = false;
    bool mCommitted = false;
    std::string mBuffer;
};

// Throws CommandError (refused input) when an output would overwrite the
// input or another output: same path, or the same existing file.
void RefuseSameFile(const std::string& output, const std::string& other, const char* what);

struct NamedOutput {
    const std::string* path; // empty: not asked for
    const char* what;        // "--export output"
};

// The one clash check: refuses (refused input) an output that would overwrite
// the input or an output before it in the list, and a second output on
// standard output ("-"), before anything is written.
void RefuseClashes(const std::vector<NamedOutput>& outputs, const std::string& inputPath);

} // namespace vornak
