// A capture file of unknown kind, as `vornak decode FILE` meets it: the
// format is told from the content alone (the path has no extension), then
// the chosen reader runs.
#include "host/capture/CaptureReader.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::MemoryFile file;
    file.Fill(data, size);
    fuzzsupport::ReadOrRefuse([&] { return vornak::ReadCapture(file.Path(), vornak::ReadOptions()); });
    return 0;
}
