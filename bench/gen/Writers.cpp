/*
 * Writes a generated wave to disk as raw samples or as VCD text. Both writers take a new wave from
 * the factory and collect output in blocks before writing. The raw path expands changes into one
 * byte per sample through SampleRenderer, while the VCD path prints the changes directly. Failures
 * end in Fail, which throws, so no caller has to test a result.
 */
#include "bench/gen/Writers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace gen {

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr std::size_t kBlock = std::size_t{4} << 20;

// Closes the file when an exception unwinds and ignores the result; the normal path goes through
// Close, which checks it.
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

FilePtr Create(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) Fail("cannot create " + path + ": " + std::strerror(errno));
    return file;
}

void Put(std::FILE* file, const void* data, std::size_t size, const std::string& path) {
    if (std::fwrite(data, 1, size, file) != size) Fail("cannot write " + path + ": " + std::strerror(errno));
}

void Close(FilePtr file, const std::string& path) {
    // Buffered data may reach the disk only here, so a full disk can show up this late. Releasing
    // first prevents a second close.
    if (std::fclose(file.release()) != 0) Fail("cannot write " + path + ": " + std::strerror(errno));
}

// Decimal digits without the locale machinery of the standard streams.
void AppendNumber(std::string& out, U64 value) {
    // The largest 64-bit value has 20 digits. They come out lowest first and are appended in
    // reverse; the do loop makes zero print as "0".
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out += digits[--n];
}

// VCD identifiers: one printable character per line, from '!'.
char IdOf(std::size_t line) { return static_cast<char>('!' + line); }

} // namespace

void Fail(const std::string& message) { throw std::runtime_error(message); }

SampleRenderer::SampleRenderer(SpiWave& wave) : mWave(wave), mLevels(wave.InitialLevels()) {
    mHaveNext = mWave.Next(mNext);
}

// Fills whole runs between changes and carries on where the last call stopped. With a change at
// sample 6, a first call for 10 samples sets 6 bytes at the old levels and 4 at the new. After the
// last change the levels hold for as long as samples are asked for.
void SampleRenderer::Render(U8* out, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        const U64 until = mHaveNext ? mNext.sample : ~U64{0};
        const U64 run = std::min<U64>(count - i, until - mSample);
        std::memset(out + i, mLevels, static_cast<std::size_t>(run));
        i += static_cast<std::size_t>(run);
        mSample += run;
        // Also applied when the block ends exactly at the change, so the next call starts with the
        // new levels.
        if (mHaveNext && mSample == mNext.sample) {
            mLevels = mNext.levels;
            mHaveNext = mWave.Next(mNext);
        }
    }
}

void WriteRawBinary(const std::string& path, const WaveFactory& wave, const CaptureLayout& layout) {
    auto w = wave();
    SampleRenderer renderer(*w);
    FilePtr file = Create(path);
    std::vector<U8> block(kBlock);
    for (U64 done = 0; done < layout.sampleCount;) {
        const std::size_t n = static_cast<std::size_t>(std::min<U64>(kBlock, layout.sampleCount - done));
        renderer.Render(block.data(), n);
        Put(file.get(), block.data(), n, path);
        done += n;
    }
    Close(std::move(file), path);
}

void WriteVcd(const std::string& path, const WaveFactory& wave, const CaptureLayout& layout) {
    constexpr U64 kNsPerSecond = 1000000000;
    auto w = wave();
    FilePtr file = Create(path);
    std::string text = "$version vornak bench generator $end\n$timescale 1 ns $end\n$scope module spi $end\n";
    for (std::size_t i = 0; i < layout.lineNames.size(); ++i)
        text += std::string("$var wire 1 ") + IdOf(i) + " " + layout.lineNames[i] + " $end\n";
    text += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    const U8 initial = w->InitialLevels();
    for (std::size_t i = 0; i < layout.lineNames.size(); ++i) {
        text += ((initial >> i) & 1) ? '1' : '0';
        text += IdOf(i);
        text += '\n';
    }
    text += "$end\n";
    auto timeOf = [&](U64 sample) {
        // The product passes 64 bits beyond about 18 billion samples, hence the wider type. At 24
        // MHz sample 3 is exactly 125 ns, while sample 1 falls between nanoseconds and is refused.
        const U128 ns = static_cast<U128>(sample) * kNsPerSecond;
        if (ns % layout.sampleRate != 0)
            Fail(path + ": sample " + std::to_string(sample) + " is no whole ns");
        return static_cast<U64>(ns / layout.sampleRate);
    };
    U8 levels = initial;
    LineChange change{};
    while (w->Next(change)) {
        text += '#';
        AppendNumber(text, timeOf(change.sample));
        text += '\n';
        for (U8 changed = static_cast<U8>(levels ^ change.levels); changed != 0; changed &= changed - 1) {
            const unsigned line = static_cast<unsigned>(__builtin_ctz(changed));
            text += ((change.levels >> line) & 1) ? '1' : '0';
            text += IdOf(line);
            text += '\n';
        }
        levels = change.levels;
        if (text.size() >= kBlock) {
            Put(file.get(), text.data(), text.size(), path);
            text.clear();
        }
    }
    text += '#';
    // A closing timestamp without changes carries the capture's length, as the last change may
    // come well before the end. The sample count must be at least 1.
    AppendNumber(text, timeOf(layout.sampleCount - 1));
    text += '\n';
    Put(file.get(), text.data(), text.size(), path);
    Close(std::move(file), path);
}

} // namespace gen
