// A zip archive made in memory through libzip, stored or deflated, so that a
// harness can hand the session reader archives whose structure is always
// sound and put the fuzzer's bytes where they matter: the metadata and the
// samples.
#pragma once

#include <string>
#include <vector>

namespace fuzzsupport {

class ZipWriter {
  public:
    // Two entries of one name are refused (the process aborts): see Has.
    void Add(const std::string& name, const std::string& bytes, bool deflate);
    bool Has(const std::string& name) const;
    // The archive: the entries, then the central directory.
    std::string Finish() const;

  private:
    struct Entry {
        std::string name;
        std::string bytes;
        bool deflate;
    };
    std::vector<Entry> mEntries;
};

} // namespace fuzzsupport
