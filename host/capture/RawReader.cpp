// Raw binary: nothing but samples, so the user supplies rate and sample width.
#include <array>

#include "host/capture/EdgeScanner.h"
#include "host/capture/Readers.h"

namespace vornak {

std::shared_ptr<sdkhost::Capture> ReadRawBinary(InputFile& file, const ReadOptions& options) {
    const unsigned unit = options.unitSize;
    if (unit == 0 || unit > EdgeScanner::kMaxUnitSize)
        InputError(file.Name(), "", "--unitsize must be 1 to 8 bytes, not " + std::to_string(unit));
    if (options.rate == 0)
        InputError(file.Name(), "", "raw binary holds no sample rate; give it with --rate HZ");

    auto capture = std::make_shared<sdkhost::Capture>();
    capture->format = "bin";
    capture->source = file.Name();
    capture->sampleRate = options.rate;
    std::array<U32, 64> lineOfBit;
    lineOfBit.fill(EdgeScanner::kUnused);
    std::vector<std::vector<U64>> transitions(8 * unit);
    for (U32 b = 0; b < 8 * unit; ++b)
        lineOfBit[b] = b;
    EdgeScanner scanner(unit, lineOfBit, transitions);
    scanner.ExpectSamples(file.Size() / unit);

    // A whole number of samples per block, so no sample straddles two.
    std::vector<U8> block((std::size_t{4} << 20) / unit * unit);
    U64 samples = 0;
    for (;;) {
        const std::size_t got = file.ReadFull(block.data(), block.size());
        const std::size_t whole = got / unit;
        scanner.Scan(block.data(), whole, samples);
        samples += whole;
        if (got % unit != 0)
            InputError(file.Name(), ByteWhere(samples * unit),
                       "truncated: " + std::to_string(got % unit) + " bytes left over, not a whole " +
                           std::to_string(unit) + "-byte sample");
        if (got < block.size()) break;
    }
    if (samples == 0) InputError(file.Name(), "", "empty file: no samples");

    capture->sampleCount = samples;
    capture->lines.resize(8 * unit);
    for (U32 b = 0; b < 8 * unit; ++b) {
        auto& line = capture->lines[b];
        line.name = "D" + std::to_string(b);
        line.initial = (scanner.FirstValue() >> b) & 1 ? BIT_HIGH : BIT_LOW;
        line.transitions = std::move(transitions[b]);
    }
    return capture;
}

} // namespace vornak
