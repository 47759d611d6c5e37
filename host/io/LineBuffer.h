// Lines collected and handed to an output in large blocks: a write per
// line costs more than the line.
#pragma once

#include <string>

#include "host/io/OutputFile.h"

namespace vornak {

class LineBuffer {
  public:
    explicit LineBuffer(OutputFile& out) : mOut(out) { mText.reserve(kBlock + 256); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // The line under way is appended here; EndLine closes it.
    std::string& Text() { return mText; }
    void EndLine() {
        mText += '\n';
        if (mText.size() >= kBlock) Flush();
    }
    // Text that is whole lines already.
    void Append(const std::string& lines) {
        mText += lines;
        if (mText.size() >= kBlock) Flush();
    }
    void Flush() {
        mOut.Write(mText);
        mText.clear();
    }

  private:
    static constexpr std::size_t kBlock = 1 << 16;
    OutputFile& mOut;
    std::string mText;
};

} // namespace vornak
