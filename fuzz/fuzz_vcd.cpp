// The VCD reader on any text: a capture that keeps its promises or a refusal
// that names the problem, read once at the file's own rate and once at a
// rate given from outside, which takes the rounding path.
#include "host/capture/Readers.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::MemoryFile file;
    file.Fill(data, size);
    for (const U32 rate : {0u, 3000000u}) {
        vornak::ReadOptions options;
        options.rate = rate;
        fuzzsupport::ReadOrRefuse([&] {
            vornak::InputFile in(file.Path());
            return vornak::ReadVcd(in, options);
        });
    }
    return 0;
}
