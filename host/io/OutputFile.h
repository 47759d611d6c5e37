// An output that appears whole or not at all: written to a temporary file
// beside the target and renamed over it once everything is written.
#pragma once

#include <string>

namespace vornak {

class OutputFile {
  public:
    // "-" writes straight to standard output; an existing device or pipe is
    // written in place. Throws CommandError (a write failure) when the
    // temporary file cannot be made.
    explicit OutputFile(const std::string& path);
    // Without Commit the temporary file is removed and the target untouched.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const char* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Moves the finished file into place; throws on failure.
    void Commit();

    const std::string& Path() const { return mPath; }

  private:
    [[noreturn]] void Fail(const std::string& what, int error);

    std::string mPath;
    std::string mTemporary; // empty for standard output
    int mFd = -1;
    bool mOwnsFd = false;
    bool mCommitted = false;
};

// Throws CommandError (refused input) when an output would overwrite the
// input or another output: same path, or the same existing file.
void RefuseSameFile(const std::string& output, const std::string& other, const char* what);

} // namespace vornak
