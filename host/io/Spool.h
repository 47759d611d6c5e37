// A stream kept in a temporary file, for a reader that must seek (a sigrok
// session's directory is at its end): standard input, a pipe, `<(cat f.sr)`.
#pragma once

#include <SdkTypes.h>

#include "host/io/InputFile.h"

namespace vornak {

class Spool {
  public:
    // Copies what is left of `file` into a file of TMPDIR (/tmp when unset)
    // that only this user may read (mode 0600) and that has no name from the
    // start, so that nothing of it is left however vornak ends. Refuses the
    // input, naming the cause, past `limit` bytes (0: none), where TMPDIR has
    // no room, or where no file can be made there.
    Spool(InputFile& file, U64 limit);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // The spooled bytes, from offset 0.
    int Descriptor() const { return mFd; }
    U64 Size() const { return mSize; }

  private:
    int mFd = -1;
    U64 mSize = 0;
};

// TMPDIR, or /tmp where it is unset or empty.
std::string TemporaryFolder();

} // namespace vornak
