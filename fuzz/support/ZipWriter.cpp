#include "support/ZipWriter.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>

namespace fuzzsupport {

namespace {

// A harness cannot go on without its archive; libzip failing in memory is a
// fault of the harness, not a finding.
[[noreturn]] void ZipFailed() { std::abort(); }

} // namespace

void ZipWriter::Add(const std::string& name, const std::string& bytes, bool deflate) {
    mEntries.push_back({name, bytes, deflate});
}

std::string ZipWriter::Finish() const {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* archive = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (archive == nullptr) ZipFailed();
    // The source outlives the archive written into it, to be read back.
    zip_source_keep(archive);
    zip_t* zip = zip_open_from_source(archive, ZIP_TRUNCATE, &error);
    if (zip == nullptr) ZipFailed();
    for (const Entry& e : mEntries) {
        zip_source_t* source = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip, e.name.c_str(), source, 0) : -1;
        if (index < 0 || zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                                  e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
            ZipFailed();
    }
    if (zip_close(zip) != 0) ZipFailed();

    std::string bytes;
    zip_stat_t stat;
    if (zip_source_stat(archive, &stat) != 0 || zip_source_open(archive) != 0) ZipFailed();
    bytes.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(archive, bytes.data(), stat.size);
    zip_source_close(archive);
    zip_source_free(archive);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) ZipFailed();
    return bytes;
}

bool ZipWriter::Has(const std::string& name) const {
    return std::any_of(mEntries.begin(), mEntries.end(), [&name](const Entry& e) { return e.name == name; });
}

} // namespace fuzzsupport
