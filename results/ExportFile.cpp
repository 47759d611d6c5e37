#include "results/ExportFile.h"

#include <algorithm>
#include <limits>

ExportFile::ExportFile(const char* fileName) : mHandle(AnalyzerHelpers::StartFile(fileName, false)) {}

ExportFile::~ExportFile() {
    try {
        // Only an exception gets here open: the row or step it cut short
        // stays out of the file.
        DropUncommitted();
        Close();
    } catch (...) {
        // Already unwinding from another failure; that one is the one to report.
    }
}

void ExportFile::Flush() {
    const U8* data = reinterpret_cast<const U8*>(mText.data());
    std::size_t left = mText.size();
    while (left > 0) {
        const std::size_t piece = std::min<std::size_t>(left, std::numeric_limits<U32>::max());
        AnalyzerHelpers::AppendToFile(data, static_cast<U32>(piece), mHandle);
        data += piece;
        left -= piece;
    }
    mText.clear();
    mCommitted = 0;
}

void ExportFile::Close() {
    // The handle is the SDK's: it records its own failures, so it is handed
    // back whatever StartFile gave.
    if (!mOpen) return;
    mOpen = false;
    Flush();
    AnalyzerHelpers::EndFile(mHandle);
}
