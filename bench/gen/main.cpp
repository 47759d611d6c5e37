// gen_captures: writes the benchmark inputs into a folder.
//   A      a TRF7970A session of a million words at 24 MHz (2 MHz SPI clock):
//          A.vcd (1 ns units), A.sr and A.bin
//   B      a sparse sigrok session: a billion samples at 1 GHz in 100 chunks,
//          a few thousand words spread through it: B.sr
//   C      sessions without chip select, of 10 thousand, 100 thousand and a
//          million words, as raw binary: C-10k.bin, C-100k.bin, C-1M.bin
//   S      the first 64,300 words of A, about ten million samples: S.vcd,
//          S.sr and S.bin
//   L      A's traffic ten times longer: ten million words, about 1.56
//          billion samples: L.sr (38 MB) and L.bin (1.56 GB); made only
//          when asked for by name
// Each input ends with NAME.json, which describes it (words, samples,
// transitions, file sizes); an input without it is incomplete.
//
// Usage: gen_captures OUTDIR [A] [B] [C] [S] [L]   (default: A B C S)
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/gen/Writers.h"

namespace gen {

namespace {

enum class Format { Vcd, Sigrok, Raw };

struct InputPlan {
    const char* name;
    const char* group; // what the command line asks for
    U64 seed;
    U64 words;
    U64 sampleRate;
    WaveShape shape;
    U64 start;
    U64 fixedSamples; // 0: the wave's end plus `tail`
    U64 tail;
    std::vector<std::string> lines;
    std::vector<Format> formats;
    U64 chunks;
    bool byNameOnly = false; // too big to be made unasked
};

const WaveShape kSessionShape{}; // 2 MHz clock at 24 MHz, on a 125 ns grid

WaveShape NoEnable(WaveShape shape) {
    shape.enable = false;
    return shape;
}

// 10 MHz clock at 1 GHz, windows about 0.7 ms apart.
const WaveShape kSparseShape{50, 1, 20, 50, 100, 300000, 1100000, true};

const std::vector<std::string> kSpiLines = {"MOSI", "MISO", "CLK", "CS"};
const std::vector<std::string> kNoEnableLines = {"MOSI", "MISO", "CLK"};

const std::vector<InputPlan> kInputs = {
    {"A",
     "A",
     1,
     1000000,
     24000000,
     kSessionShape,
     240,
     0,
     240,
     kSpiLines,
     {Format::Vcd, Format::Sigrok, Format::Raw},
     32},
    {"B", "B", 2, 4000, 1000000000, kSparseShape, 100000, 1000000000, 0, kSpiLines, {Format::Sigrok}, 100},
    {"C-10k",
     "C",
     3,
     10000,
     24000000,
     NoEnable(kSessionShape),
     240,
     0,
     240,
     kNoEnableLines,
     {Format::Raw},
     0},
    {"C-100k",
     "C",
     3,
     100000,
     24000000,
     NoEnable(kSessionShape),
     240,
     0,
     240,
     kNoEnableLines,
     {Format::Raw},
     0},
    {"C-1M",
     "C",
     3,
     1000000,
     24000000,
     NoEnable(kSessionShape),
     240,
     0,
     240,
     kNoEnableLines,
     {Format::Raw},
     0},
    // A's seed and shape: the same traffic, cut short or drawn on. The
    // chunks of the sessions hold about as many samples as A's.
    {"S",
     "S",
     1,
     64300,
     24000000,
     kSessionShape,
     240,
     0,
     240,
     kSpiLines,
     {Format::Vcd, Format::Sigrok, Format::Raw},
     2},
    {"L",
     "L",
     1,
     10000000,
     24000000,
     kSessionShape,
     240,
     0,
     240,
     kSpiLines,
     {Format::Sigrok, Format::Raw},
     320,
     true},
};

struct WaveFacts {
    U64 lastChange = 0;
    U64 words = 0;
    U64 packets = 0;
    U64 transitions = 0;
};

// One dry pass: how long the wave is, which the sample formats must know
// before they write.
WaveFacts Measure(const WaveFactory& wave) {
    auto w = wave();
    WaveFacts facts;
    LineChange change{};
    while (w->Next(change))
        facts.lastChange = change.sample;
    facts.words = w->Words();
    facts.packets = w->Packets();
    facts.transitions = w->Transitions();
    return facts;
}

const char* Extension(Format format) {
    switch (format) {
    case Format::Vcd:
        return "vcd";
    case Format::Sigrok:
        return "sr";
    case Format::Raw:
        return "bin";
    }
    return "";
}

U64 FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<U64>(st.st_size) : 0;
}

void Generate(const InputPlan& plan, const std::string& dir) {
    const auto started = std::chrono::steady_clock::now();
    const WaveFactory wave = [&plan] {
        return std::make_unique<SpiWave>(plan.seed, plan.shape, plan.words, plan.start);
    };
    const WaveFacts facts = Measure(wave);
    CaptureLayout layout;
    layout.sampleRate = plan.sampleRate;
    layout.lineNames = plan.lines;
    layout.sampleCount = plan.fixedSamples != 0 ? plan.fixedSamples : facts.lastChange + 1 + plan.tail;
    if (facts.lastChange + 1 >= layout.sampleCount)
        Fail(std::string(plan.name) + ": the traffic does not fit in " + std::to_string(layout.sampleCount) +
             " samples");

    std::string files;
    for (Format format : plan.formats) {
        const std::string file = std::string(plan.name) + "." + Extension(format);
        const std::string path = dir + "/" + file;
        switch (format) {
        case Format::Vcd:
            WriteVcd(path, wave, layout);
            break;
        case Format::Sigrok:
            WriteSigrokSession(path, wave, layout, plan.chunks);
            break;
        case Format::Raw:
            WriteRawBinary(path, wave, layout);
            break;
        }
        files += std::string(files.empty() ? "" : ", ") + "\"" + Extension(format) + "\": {\"file\": \"" +
                 file + "\", \"bytes\": " + std::to_string(FileSize(path)) + "}";
    }
    const std::string json =
        std::string("{\"input\": \"") + plan.name + "\", \"rate\": " + std::to_string(plan.sampleRate) +
        ", \"samples\": " + std::to_string(layout.sampleCount) +
        ", \"words\": " + std::to_string(facts.words) + ", \"packets\": " + std::to_string(facts.packets) +
        ", \"transitions\": " + std::to_string(facts.transitions) +
        ", \"lines\": " + std::to_string(plan.lines.size()) +
        ", \"enable\": " + (plan.shape.enable ? "true" : "false") + ", \"files\": {" + files + "}}\n";
    const std::string manifest = dir + "/" + plan.name + ".json";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(manifest.c_str(), "w"), &std::fclose);
    if (!out || std::fputs(json.c_str(), out.get()) < 0) Fail("cannot write " + manifest);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: %llu words, %llu samples, %llu transitions (%.1f s)\n", plan.name,
                static_cast<unsigned long long>(facts.words),
                static_cast<unsigned long long>(layout.sampleCount),
                static_cast<unsigned long long>(facts.transitions), seconds);
}

} // namespace

} // namespace gen

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_captures OUTDIR [A] [B] [C] [S] [L]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::string> wanted(argv + 2, argv + argc);
    try {
        for (const gen::InputPlan& plan : gen::kInputs) {
            bool chosen = wanted.empty() && !plan.byNameOnly;
            for (const std::string& w : wanted)
                chosen = chosen || w == plan.group;
            if (chosen) gen::Generate(plan, dir);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_captures: %s\n", e.what());
        return 1;
    }
    return 0;
}
