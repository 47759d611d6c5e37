// The settings string: a sequence of typed items in a text form of our own.
#pragma once

#include <memory>
#include <string>

#include "SdkTypes.h"

// Writes append items; reads take them in order. A read answers false on
// short or malformed input, leaves its target unchanged, and never reads out
// of bounds.
class SDK_API SimpleArchive {
  public:
    SimpleArchive();
    ~SimpleArchive();
    SimpleArchive(const SimpleArchive&) = delete;
    SimpleArchive& operator=(const SimpleArchive&) = delete;

    void SetString(const char* archive_string);
    const char* GetString();

    bool operator<<(U64 data);
    bool operator<<(U32 data);
    bool operator<<(S64 data);
    bool operator<<(S32 data);
    bool operator<<(double data);
    bool operator<<(bool data);
    bool operator<<(const char* data);
    bool operator<<(const std::string& data);
    bool operator<<(const Channel& data);

    bool operator>>(U64& data);
    bool operator>>(U32& data);
    bool operator>>(S64& data);
    bool operator>>(S32& data);
    bool operator>>(double& data);
    bool operator>>(bool& data);
    // The text stays owned by the archive, valid until its next change.
    bool operator>>(const char*& data);
    bool operator>>(std::string& data);
    bool operator>>(Channel& data);

  private:
    std::string mText;
    std::size_t mReadPos = 0;
    std::string mLastString;
};
