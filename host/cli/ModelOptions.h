// --iso-control and --protocol: what the chip model takes ISO Control to
// hold where a capture starts after the set-up (a triggered capture), for
// every command that follows the RF conversation.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "host/session/Conversation.h"

namespace vornak {

struct ModelOptions {
    std::string isoControl; // "" = none given
    std::string protocol;

    void Add(CLI::App& command);
    // The seed they give; a value or a name the chip has no protocol for is
    // refused (bad input), as are the two naming different protocols.
    ModelSeed Seed() const;
};

} // namespace vornak
