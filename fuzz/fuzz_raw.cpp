// Raw binary samples, read as one stream and in small pieces on a pool of
// threads, each held to a plain bit-by-bit reading of the same bytes.
//
// Input: one byte of choices, then the file. Bits 0-2 give the sample width
// the user would pass with --unitsize (1 to 8 bytes), bits 3-7 the piece
// size for the pooled reading, in 64-sample steps (64 to 2048 samples).
#include "host/capture/Readers.h"
#include "support/FuzzSupport.h"

namespace {

// Line b changes at sample s when bit b of sample s differs from sample s-1.
std::vector<std::vector<U64>> PlainTransitions(const std::uint8_t* data, std::size_t samples, unsigned unit) {
    std::vector<std::vector<U64>> lines(8 * unit);
    for (std::size_t s = 1; s < samples; ++s)
        for (unsigned b = 0; b < 8 * unit; ++b) {
            const unsigned before = (data[(s - 1) * unit + b / 8] >> (b % 8)) & 1;
            const unsigned now = (data[s * unit + b / 8] >> (b % 8)) & 1;
            if (before != now) lines[b].push_back(s);
        }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned unit = 1u + (data[0] & 7u);
    const U64 pieceSamples = 64u * (1u + (data[0] >> 3));
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    static fuzzsupport::MemoryFile file;
    file.Fill(bytes, length);
    vornak::ReadOptions options;
    options.unitSize = unit;
    options.rate = 1000000;
    const auto streamed = fuzzsupport::ReadOrRefuse([&] {
        vornak::InputFile in(file.Path());
        return vornak::ReadRawBinary(in, options, 1);
    });
    const auto pooled = fuzzsupport::ReadOrRefuse([&] {
        vornak::InputFile in(file.Path());
        return vornak::ReadRawBinary(in, options, 3, pieceSamples * unit);
    });
    // Every sample is data: only an empty file or a cut sample is refused.
    const bool readable = length != 0 && length % unit == 0;
    FUZZ_REQUIRE((streamed != nullptr) == readable && (pooled != nullptr) == readable);
    if (!readable) return 0;
    const std::size_t samples = length / unit;
    const std::vector<std::vector<U64>> plain = PlainTransitions(bytes, samples, unit);
    for (const auto& capture : {streamed, pooled}) {
        FUZZ_REQUIRE(capture->sampleCount == samples);
        FUZZ_REQUIRE(capture->lines.size() == 8 * unit);
        for (unsigned b = 0; b < 8 * unit; ++b) {
            FUZZ_REQUIRE(capture->lines[b].initial == ((bytes[b / 8] >> (b % 8)) & 1 ? BIT_HIGH : BIT_LOW));
            FUZZ_REQUIRE(capture->lines[b].transitions == plain[b]);
        }
    }
    return 0;
}
