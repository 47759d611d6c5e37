// The CSV reader on any text, without a rate (rows must carry their times)
// and with one (rows may be bare samples).
#include "host/capture/Readers.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::MemoryFile file;
    file.Fill(data, size);
    for (const U32 rate : {0u, 1000000u}) {
        vornak::ReadOptions options;
        options.rate = rate;
        fuzzsupport::ReadOrRefuse([&] {
            vornak::InputFile in(file.Path());
            return vornak::ReadCsv(in, options);
        });
    }
    return 0;
}
