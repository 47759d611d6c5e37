/*
 * Joins file, place and problem with colons and throws, leaving out an empty place.
 */
#include "host/capture/CaptureError.h"

namespace vornak {

void CaptureFailure(const std::string& file, const std::string& where, const std::string& problem) {
    throw CaptureError(where.empty() ? file + ": " + problem : file + ": " + where + ": " + problem);
}

} // namespace vornak
