// A sigrok session whose archive is always sound, so that the fuzzer's bytes
// reach the metadata parser, the chunk list and the edge scanner.
//
// Input: one byte of choices, the metadata text up to a NUL, then the
// sample bytes, cut into 1 to 8 chunks of whole samples (by the unit size
// the metadata names). Choices: bit 0 deflates the entries, bits 1-3 give
// the number of chunks less one, bit 4 adds a version entry, bit 5 stores
// the samples in one entry under the bare capture file name (older
// sessions), bit 6 leaves out the chunk before the last.
#include <algorithm>
#include <string_view>

#include "host/capture/Readers.h"
#include "support/FuzzSupport.h"
#include "support/ZipWriter.h"

namespace {

// The value after "key=" on a line of its own; `fallback` when there is none.
std::string ValueOf(std::string_view metadata, std::string_view key, const std::string& fallback) {
    for (std::size_t at = 0; at < metadata.size();) {
        std::size_t end = metadata.find('\n', at);
        if (end == std::string_view::npos) end = metadata.size();
        std::string_view line = metadata.substr(at, end - at);
        if (line.substr(0, key.size()) == key && line.size() > key.size() && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        at = end + 1;
    }
    return fallback;
}

std::size_t UnitSize(std::string_view metadata) {
    const std::string text = ValueOf(metadata, "unitsize", "1");
    std::size_t unit = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || unit > 64) break;
        unit = unit * 10 + static_cast<std::size_t>(c - '0');
    }
    return std::clamp<std::size_t>(unit, 1, 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned choices = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string_view metadata = rest.substr(0, nul);
    const std::string_view samples =
        nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

    const bool deflate = (choices & 1) != 0;
    const std::size_t chunks = 1 + ((choices >> 1) & 7);
    const std::string prefix = ValueOf(metadata, "capturefile", "logic-1");
    fuzzsupport::ZipWriter zip;
    // The metadata may name an entry the archive has already (capturefile=
    // version): a session holds one entry of a name, so the samples are not
    // added again and the reader takes that entry as the capture file.
    auto add = [&zip, deflate](const std::string& name, std::string_view bytes) {
        if (!zip.Has(name)) zip.Add(name, std::string(bytes), deflate);
    };
    if ((choices & 0x10) != 0) add("version", "2");
    add("metadata", metadata);
    const bool dropped = (choices & 0x60) == 0x40 && chunks > 1;
    if ((choices & 0x20) != 0) {
        add(prefix, samples);
    } else {
        const std::size_t unit = UnitSize(metadata);
        const std::size_t perChunk = (samples.size() / unit + chunks - 1) / chunks * unit;
        for (std::size_t c = 0, at = 0; c < chunks; ++c) {
            const std::size_t take =
                c + 1 == chunks ? samples.size() - at : std::min(perChunk, samples.size() - at);
            if (!(dropped && c + 2 == chunks))
                add(prefix + "-" + std::to_string(c + 1), samples.substr(at, take));
            at += take;
        }
    }

    static fuzzsupport::MemoryFile file;
    file.Fill(zip.Finish());
    const auto capture = fuzzsupport::ReadOrRefuse([&] {
        vornak::InputFile in(file.Path());
        return vornak::ReadSigrokSession(in, vornak::ReadOptions(), 2);
    });
    // A numbered chunk missing before the last one is always refused.
    if (dropped) FUZZ_REQUIRE(capture == nullptr);
    return 0;
}
