/*
 * Writes a list of in-memory entries to a zip archive, adding them first and producing the file
 * when the archive is closed.
 */
#include "support/ZipFile.h"

#include <zip.h>

#include <stdexcept>

namespace testsupport {

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) throw std::runtime_error("zip_open failed for " + path);
    for (const ZipEntry& e : entries) {
        // libzip reads the bytes at zip_close; the entries outlive it.
        zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip, e.name.c_str(), source, ZIP_FL_OVERWRITE) : -1;
        // libzip owns the source once zip_file_add succeeds, so it is freed here just on failure;
        // freeing a null source does nothing.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("zip_file_add failed for " + e.name);
        }
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                 e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(zip) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(zip);
        throw std::runtime_error("zip_close failed for " + path);
    }
}

} // namespace testsupport
