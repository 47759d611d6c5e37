// A growable text buffer that the decoder rewrites at every step. Clearing
// keeps the storage, so a walk stops allocating once the longest text of the
// capture has been seen.
#pragma once

#include <string>

class TextChannel {
  public:
    TextChannel() { mText.reserve(kInitialCapacity); }

    void Append(const char* text) { mText.append(text); }
    void Append(const std::string& text) { mText.append(text); }
    void Append(const TextChannel& other) { mText.append(other.mText); }
    void Clear() { mText.clear(); }

    const std::string& Content() const { return mText; }
    const char* CStr() const { return mText.c_str(); }
    bool Empty() const { return mText.empty(); }

  private:
    // Room for a summary with a short look-ahead and a full register description.
    static constexpr std::size_t kInitialCapacity = 256;

    std::string mText;
};
