#include "host/capture/SigrokSessionWriter.h"
#include "host/capture/CaptureError.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "host/io/Errors.h"

namespace vornak {

namespace {

constexpr std::size_t kMaxLines = 8; // unit size 1

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFreer {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using SourcePtr = std::unique_ptr<zip_source_t, SourceFreer>;

[[noreturn]] void ArchiveFailure(const std::string& what, zip_error_t* error) {
    WriteFailure("cannot build the sigrok session (" + what + "): " + zip_error_strerror(error));
}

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

// Line i sets bit i of every sample where it is high.
std::vector<U8> Samples(const sdkhost::Capture& capture) {
    std::vector<U8> samples(static_cast<std::size_t>(capture.sampleCount), 0);
    for (std::size_t i = 0; i < capture.lines.size(); ++i) {
        const auto& line = capture.lines[i];
        const U8 bit = static_cast<U8>(1u << i);
        BitState level = line.initial;
        U64 from = 0;
        auto fill = [&](U64 to) {
            if (level == BIT_HIGH)
                for (U64 s = from; s < to; ++s)
                    samples[static_cast<std::size_t>(s)] |= bit;
        };
        for (U64 t : line.transitions) {
            if (t >= capture.sampleCount) break;
            fill(t);
            from = t;
            level = Invert(level);
        }
        fill(capture.sampleCount);
    }
    return samples;
}

// The archive reads the added buffers only when it is closed, so every one
// of them lives in `keep` until then.
void AddFile(zip_t* archive, const char* name, const void* data, std::size_t size) {
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (source == nullptr) ArchiveFailure(name, zip_get_error(archive));
    if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        ArchiveFailure(name, zip_get_error(archive));
    }
}

std::string ReadAll(zip_source_t* source) {
    if (zip_source_open(source) < 0) ArchiveFailure("reading back", zip_source_error(source));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_source_read(source, buffer, sizeof buffer);
        if (n < 0) {
            zip_source_close(source);
            ArchiveFailure("reading back", zip_source_error(source));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    zip_source_close(source);
    return bytes;
}

} // namespace

std::string SigrokSampleRate(U32 sample_rate) {
    struct Prefix {
        U32 factor;
        const char* unit;
    };
    static const Prefix kPrefixes[] = {{1000000000u, " GHz"}, {1000000u, " MHz"}, {1000u, " kHz"}};
    for (const Prefix& p : kPrefixes)
        if (sample_rate != 0 && sample_rate % p.factor == 0)
            return std::to_string(sample_rate / p.factor) + p.unit;
    return std::to_string(sample_rate) + " Hz";
}

std::string SigrokSession(const sdkhost::Capture& capture, U64 chunkSamples) {
    if (capture.lines.size() > kMaxLines)
        CaptureFailure("a sigrok session with one byte per sample holds at most 8 lines, not " +
                       std::to_string(capture.lines.size()));
    const std::string version = "2";
    const std::string metadata = Metadata(capture);
    const std::vector<U8> samples = Samples(capture);
    std::vector<std::string> chunkNames;
    for (U64 start = 0, n = 1; start < capture.sampleCount; start += chunkSamples, ++n)
        chunkNames.push_back("logic-1-" + std::to_string(n));

    zip_error_t error;
    zip_error_init(&error);
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) ArchiveFailure("memory", &error);
    zip_source_keep(buffer.get()); // the archive's close must not free it
    ArchivePtr archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(buffer.get());
        ArchiveFailure("open", &error);
    }
    AddFile(archive.get(), "version", version.data(), version.size());
    AddFile(archive.get(), "metadata", metadata.data(), metadata.size());
    for (std::size_t c = 0; c < chunkNames.size(); ++c) {
        const U64 start = c * chunkSamples;
        const U64 size = std::min<U64>(chunkSamples, capture.sampleCount - start);
        AddFile(archive.get(), chunkNames[c].c_str(), samples.data() + start, static_cast<std::size_t>(size));
    }
    if (zip_close(archive.get()) < 0) ArchiveFailure("close", zip_get_error(archive.get()));
    archive.release(); // closed: nothing left to discard
    return ReadAll(buffer.get());
}

} // namespace vornak
