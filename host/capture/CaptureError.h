// A capture file the readers cannot take, or a capture the writers cannot
// hold: the capture layer's own failure, refused input to the command.
#pragma once

#include <string>

#include "host/capture/CaptureError.h"
#include "host/io/Errors.h"

namespace vornak {

class CaptureError : public CommandError {
  public:
    explicit CaptureError(const std::string& message) : CommandError(Failure::BadInput, message) {}
};

// "FILE: WHERE: PROBLEM" (WHERE may be empty, e.g. "line 12" or "byte 4096").
[[noreturn]] void CaptureFailure(const std::string& file, const std::string& where,
                                 const std::string& problem);
[[noreturn]] inline void CaptureFailure(const std::string& message) { throw CaptureError(message); }

} // namespace vornak
