// NDEF, the data format of NFC Forum tags: messages of records (URI, Text,
// MIME, Smart Poster, ...), and the memory a reader reads them from piece by
// piece, whatever the tag type.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rf/DecodeSupport.h"

namespace rf::ndef {

// One text per record: "URI https://example.com", "Text (en): \"Hello\"";
// a record cut short or malformed ends the list with what it is.
std::vector<std::string> DescribeMessage(const Bytes& message);

// Adds a message's records to a frame's fields ("ndef record 1", ...) and
// its first record to the summary.
void AddMessage(Decoded& out, const Bytes& message);

// The bytes of a tag's memory as far as they were read, by their offset.
class Memory {
  public:
    void Put(std::size_t offset, const Bytes& bytes);
    // The `count` bytes from `offset`, once all are known.
    std::optional<Bytes> Get(std::size_t offset, std::size_t count) const;
    // The message of the NDEF TLV in the TLV area that starts at `offset`
    // (Type 2 and Type 5 tags), once the TLVs up to its end are all read.
    std::optional<Bytes> TlvMessage(std::size_t offset) const;
    void Clear() { mBytes.clear(); }

  private:
    std::vector<int> mBytes; // -1 where not read
};

// Reports each message once: true when `message` differs from the last one
// reported (which it then becomes).
class Reported {
  public:
    bool IsNew(const Bytes& message);
    void Clear() { mLast.reset(); }

  private:
    std::optional<Bytes> mLast;
};

} // namespace rf::ndef
