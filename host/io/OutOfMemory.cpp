#include "host/io/OutOfMemory.h"

#include <host/TransitionBudget.h>

#include "host/io/Errors.h"
#include "host/io/Text.h"

namespace vornak {

void OutOfMemory(const std::string& doing) {
    // What the capture held is most of what there was: say it, as a hint of
    // how far --max-memory should go.
    const U64 held = sdkhost::TransitionBudget::Peak();
    std::string message = "out of memory while " + doing;
    if (held != 0) message += " (the capture's transitions took up to " + SizeText(held) + ")";
    throw CommandError(Failure::OutOfMemory, message);
}

} // namespace vornak
