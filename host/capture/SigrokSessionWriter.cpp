/*
 * Builds a zip archive from a capture: a version, an INI text and one member per run of samples.
 * Each member is added with its size and a callback that fills it; a chunk's callback pulls the
 * next stretch from the source and paints every line's high spans into a byte buffer. One object
 * carries levels and position across the chunks, so their callbacks must run once each and in
 * order. The in-memory form sends a whole capture down the same path.
 */
#include "host/capture/SigrokSessionWriter.h"
#include "host/capture/CaptureError.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "host/io/Errors.h"

namespace vornak {

namespace {

constexpr std::size_t kMaxLines = 8; // unit size 1

std::string Metadata(const sdkhost::Capture& capture) {
    std::ostringstream out;
    out << "[device 1]\n"
        << "capturefile=logic-1\n"
        << "total probes=" << capture.lines.size() << "\n"
        << "samplerate=" << SigrokSampleRate(capture.sampleRate) << "\n"
        << "total analog=0\n";
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        out << "probe" << i + 1 << "=" << capture.lines[i].name << "\n";
    out << "unitsize=1\n";
    return out.str();
}

// The samples of one chunk, as the archive reads it: line i sets bit i of
// every sample where it is high. The levels carry over from chunk to chunk.
class ChunkMaker {
  public:
    ChunkMaker(CaptureSource& source, const std::function<bool()>& interrupted)
        : mSource(source), mInterrupted(interrupted) {
        for (const auto& line : source.Header().lines)
            mLevels.push_back(line.initial);
    }

    void Make(U64 end, std::string& bytes) {
        if (mInterrupted && mInterrupted()) Interrupted();
        // The previous stretch's end is this chunk's first sample, so it is read before Next
        // refills mStretch.
        const U64 start = mStretch.end;
        mSource.Next(end, mStretch);
        bytes.assign(static_cast<std::size_t>(end - start), '\0');
        for (std::size_t i = 0; i < mLevels.size(); ++i) {
            const char bit = static_cast<char>(1u << i);
            U64 from = start;
            auto fill = [&](U64 to) {
                if (mLevels[i] == BIT_HIGH)
                    for (U64 s = from; s < to; ++s)
                        bytes[static_cast<std::size_t>(s - start)] |= bit;
            };
            // A transition takes effect at its own sample: a low line with transitions at 3 and 7
            // is high in samples 3 to 6. The level left after the last one opens the next chunk.
            for (U64 t : mStretch.transitions[i]) {
                fill(t);
                from = t;
                mLevels[i] = Invert(mLevels[i]);
            }
            fill(end);
        }
    }

  private:
    CaptureSource& mSource;
    const std::function<bool()>& mInterrupted;
    std::vector<BitState> mLevels;
    CaptureStretch mStretch;
};

} // namespace

std::string SigrokSampleRate(U32 sample_rate) {
    struct Prefix {
        U32 factor;
        const char* unit;
    };
    // Largest first, and the first that divides evenly wins: 2500000 gives "2500 kHz", as it is no
    // whole number of MHz. Zero would divide by each factor, so it is kept out and becomes "0 Hz".
    static const Prefix kPrefixes[] = {{1000000000u, " GHz"}, {1000000u, " MHz"}, {1000u, " kHz"}};
    for (const Prefix& p : kPrefixes)
        if (sample_rate != 0 && sample_rate % p.factor == 0)
            return std::to_string(sample_rate / p.factor) + p.unit;
    return std::to_string(sample_rate) + " Hz";
}

void CheckSigrokLines(const sdkhost::Capture& header) {
    if (header.lines.size() > kMaxLines)
        CaptureFailure("a sigrok session with one byte per sample holds at most 8 lines, not " +
                       std::to_string(header.lines.size()));
}

void WriteSigrokSession(CaptureSource& source, ZipTarget& target, U64 chunkSamples, std::time_t made,
                        const std::function<bool()>& interrupted) {
    const sdkhost::Capture& header = source.Header();
    // Checked before the archive is begun, since a ninth line's bit would not fit in the sample
    // byte.
    CheckSigrokLines(header);
    ChunkMaker chunks(source, interrupted);
    ZipWriter archive(target, made);
    const std::string version = "2";
    const std::string metadata = Metadata(header);
    archive.Add("version", version.size(), [&version](std::string& bytes) { bytes = version; });
    archive.Add("metadata", metadata.size(), [&metadata](std::string& bytes) { bytes = metadata; });
    // libzip reads the members in the order they were added, so each chunk
    // takes the stretch after the one before.
    for (U64 start = 0, n = 1; start < header.sampleCount; start += chunkSamples, ++n) {
        // The last chunk may be short: 10 samples in chunks of 4 end at 4, 8 and 10. The callback
        // copies `end` because it can run after this iteration is over. chunkSamples must be above
        // zero, or the loop would not advance.
        const U64 end = std::min(header.sampleCount, start + chunkSamples);
        archive.Add("logic-1-" + std::to_string(n), end - start,
                    [&chunks, end](std::string& bytes) { chunks.Make(end, bytes); });
    }
    archive.Close();
}

std::string SigrokSession(const sdkhost::Capture& capture, U64 chunkSamples) {
    WholeCapture source(capture);
    ZipInMemory bytes;
    WriteSigrokSession(source, bytes, chunkSamples, std::time(nullptr));
    return bytes.Bytes();
}

} // namespace vornak
