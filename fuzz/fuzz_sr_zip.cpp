// A sigrok session as it lies on disk: any bytes as the zip archive. It is
// read by one thread and by a pool, which must agree on the capture or on
// refusing it.
#include "host/capture/Readers.h"
#include "support/FuzzSupport.h"

namespace {

std::shared_ptr<sdkhost::Capture> Read(const std::string& path, unsigned threads) {
    return fuzzsupport::ReadOrRefuse([&] {
        vornak::InputFile in(path);
        return vornak::ReadSigrokSession(in, vornak::ReadOptions(), threads);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::MemoryFile file;
    file.Fill(data, size);
    const auto alone = Read(file.Path(), 1);
    const auto pooled = Read(file.Path(), 3);
    FUZZ_REQUIRE((alone == nullptr) == (pooled == nullptr));
    if (alone) FUZZ_REQUIRE(fuzzsupport::SameCapture(*alone, *pooled));
    return 0;
}
