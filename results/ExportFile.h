// An export file opened through the SDK, closed on every way out. Writers
// put their text into its buffer, which goes to the SDK in large pieces:
// exports make a row or a step at a time, and the file's content does not
// depend on how it was cut.
#pragma once

#include <string>

#include <AnalyzerHelpers.h>

class ExportFile {
  public:
    explicit ExportFile(const char* fileName);
    // Closes the file if Close was not reached (an exception on the way).
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // The text not yet written; writers append to it.
    std::string& Text() { return mText; }
    // The text so far is whole (a row, a step): it is written out once
    // there is enough of it.
    void Commit() {
        mCommitted = mText.size();
        if (mCommitted >= kPieceSize) Flush();
    }
    // Forgets the text added since the last Commit.
    void DropUncommitted() { mText.resize(mCommitted); }
    void Append(const std::string& text) {
        mText += text;
        Commit();
    }
    // Writes all the text and closes the file.
    void Close();

  private:
    static constexpr std::size_t kPieceSize = std::size_t{64} << 10;
    void Flush();

    void* mHandle;
    bool mOpen = true;
    std::string mText;
    std::size_t mCommitted = 0;
};
