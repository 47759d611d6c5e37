// Integer arrays as the report page reads them: base64 of unsigned LEB128
// tokens, with runs of one value folded into a single token pair. Sample
// deltas of a clocked bus repeat a lot, which keeps a million-frame report
// to tens of megabytes.
#pragma once

#include <string>
#include <vector>

#include <SdkTypes.h>

namespace vornak::view {

struct PackedArray {
    U64 count = 0;
    std::string base64;
};

// Token 2v is the value v; token 2n+1 is followed by a value repeated n times.
// Values must stay below 2^63 (and below 2^53 for the page to read them
// exactly, which every sample number does).
PackedArray PackValues(const std::vector<U64>& values);

// Differences of an ascending sequence, the first one from zero. A value
// below its predecessor is an error of the caller (std::invalid_argument).
PackedArray PackDeltas(const std::vector<U64>& ascending);

// The bytes PackValues would write for values handed over one by one
// (before base64), without keeping them: for sizing a page before it is made.
class PackedSize {
  public:
    void Add(U64 value);
    // Adds the next of an ascending sequence as its difference.
    void AddAscending(U64 value);
    U64 Bytes();
    // The characters of the array in the page's JSON, at the least.
    U64 JsonChars();

  private:
    U64 mBytes = 0;
    U64 mCount = 0;
    U64 mValue = 0;
    U64 mRun = 0;
    U64 mPrevious = 0;
    void Flush();
};

// Standard base64 with padding.
std::string Base64(const unsigned char* bytes, std::size_t size);

template <typename T> std::vector<U64> Widen(const std::vector<T>& values) {
    return std::vector<U64>(values.begin(), values.end());
}

} // namespace vornak::view
