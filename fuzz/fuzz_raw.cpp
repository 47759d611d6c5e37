// Raw binary samples. The first byte picks the sample width the user would
// give with --unitsize (1 to 8 bytes); the rest is the file.
#include "host/capture/Readers.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static fuzzsupport::MemoryFile file;
    file.Fill(data + 1, size - 1);
    vornak::ReadOptions options;
    options.unitSize = 1u + data[0] % 8u;
    options.rate = 1000000;
    const auto capture = fuzzsupport::ReadOrRefuse([&] {
        vornak::InputFile in(file.Path());
        return vornak::ReadRawBinary(in, options);
    });
    if (capture) {
        // Every sample is data: nothing but a cut sample or an empty file is refused.
        FUZZ_REQUIRE((size - 1) % options.unitSize == 0 && size > 1);
        FUZZ_REQUIRE(capture->sampleCount == (size - 1) / options.unitSize);
        FUZZ_REQUIRE(capture->lines.size() == 8 * options.unitSize);
    }
    return 0;
}
