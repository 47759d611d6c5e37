// An export file opened through the SDK, closed on every way out.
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

    void Append(const std::string& text);
    void Close();

  private:
    void* mHandle;
    bool mOpen = true;
};
