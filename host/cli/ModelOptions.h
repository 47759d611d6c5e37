// --iso-control: what the chip model takes ISO Control to hold where a
// capture starts after the set-up (a triggered capture), for every command
// that follows the RF conversation.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "host/session/Conversation.h"

namespace vornak {

struct ModelOptions {
    std::string isoControl; // "" = none given; a value (0x88) or a protocol's name

    void Add(CLI::App& command);
    // The seed it gives; a value the chip has no protocol for, or a name of
    // no protocol, is refused (bad input).
    ModelSeed Seed() const;
};

} // namespace vornak
