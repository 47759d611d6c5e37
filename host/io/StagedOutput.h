// One output of the decode command while it is being written: a file that
// appears whole or not at all, or standard output once everything is ready.
#pragma once

#include <cstdio>
#include <string>

namespace vornak {

class StagedOutput {
  public:
    // "-" is standard output. A regular file (or a new one) is staged in a
    // temporary file beside it; a device or pipe is written in place, since
    // renaming over it would replace the node. Throws CommandError
    // (a write failure) with the reason when the staging file cannot be made.
    explicit StagedOutput(const std::string& target);
    // Without Commit the staging file is removed and the target untouched.
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Where the text goes until Commit.
    const std::string& WritePath() const { return mWritePath; }
    // The target as the user named it, for messages.
    const std::string& Name() const { return mShownName; }
    // Moves the staged file into place or copies it to standard output.
    void Commit();

  private:
    std::string mTarget;
    std::string mShownName;
    std::string mWritePath;
    bool mStaged = false;   // mWritePath is a file of ours
    bool mToStdout = false; // copied out at Commit
    bool mCommitted = false;
};

// Buffered text into a path, every failure a CommandError naming `shownName`.
class TextWriter {
  public:
    TextWriter(const std::string& path, const std::string& shownName);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Write(const std::string& text);
    // Flushes and closes; throws when anything did not reach the file.
    void Close();

  private:
    [[noreturn]] void Fail(int error);

    std::FILE* mFile;
    std::string mShownName;
};

// Throws CommandError (a write failure) naming the target and the reason.
[[noreturn]] void FailToWrite(const std::string& shownName, int error);

} // namespace vornak
