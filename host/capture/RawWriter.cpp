/*
 * Writes a capture as packed samples, low byte first. Each line's transitions are replayed through
 * a cursor into one shared word of levels, and that word is written out for every sample, so the
 * work grows with the sample count even when nothing changes.
 */
#include "host/capture/RawWriter.h"

#include <string>
#include <vector>

#include "host/capture/CaptureError.h"

namespace vornak {

namespace {

constexpr std::size_t kMaxLines = 64;
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

} // namespace

unsigned RawUnitSize(const sdkhost::Capture& capture) {
    if (capture.lines.size() > kMaxLines)
        CaptureFailure("raw binary holds at most 64 lines, not " + std::to_string(capture.lines.size()));
    // Rounds up to whole bytes: 9 lines give (9 + 7) / 8 = 2.
    return capture.lines.empty() ? 1u : static_cast<unsigned>((capture.lines.size() + 7) / 8);
}

void WriteRawSamples(const sdkhost::Capture& capture, std::ostream& out) {
    const unsigned unit = RawUnitSize(capture);
    // The levels move line by line at their transitions; between two of them
    // every sample repeats the same unit.
    U64 levels = 0;
    std::vector<std::size_t> next(capture.lines.size(), 0);
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        if (capture.lines[i].initial == BIT_HIGH) levels |= U64{1} << i;
    std::string block;
    // A block is flushed only after a whole unit, so it can pass kBlockBytes by up to 7 bytes; the
    // spare 8 avoid a reallocation.
    block.reserve(kBlockBytes + 8);
    for (U64 sample = 0; sample < capture.sampleCount; ++sample) {
        for (std::size_t i = 0; i < capture.lines.size(); ++i) {
            const auto& t = capture.lines[i].transitions;
            // Cursors only move forward, so the transitions must ascend. Two at the same sample
            // cancel out.
            while (next[i] < t.size() && t[next[i]] <= sample) {
                levels ^= U64{1} << i;
                ++next[i];
            }
        }
        for (unsigned b = 0; b < unit; ++b)
            block += static_cast<char>((levels >> (8 * b)) & 0xFF);
        if (block.size() >= kBlockBytes) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

} // namespace vornak
