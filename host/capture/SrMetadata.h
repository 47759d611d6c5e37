// The `metadata` file of a sigrok session: an INI text naming the sample
// rate, the sample width and the probes of the capture's logic data.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SdkTypes.h>

namespace vornak {

struct SrMetadata {
    U32 sampleRate = 0; // 0: not given
    unsigned unitSize = 0;
    unsigned totalProbes = 0;
    unsigned totalAnalog = 0;
    std::string captureFile = "logic-1";
    U64 triggerSample = 0;
    // (bit number from 0, name), in bit order; probes without a name are off.
    std::vector<std::pair<unsigned, std::string>> probes;
    std::vector<std::string> warnings;
};

// Reads the first device's section; a missing samplerate is left 0. Throws
// naming `file` and the metadata line.
SrMetadata ParseSrMetadata(std::string_view text, const std::string& file);

} // namespace vornak
