/*
 * Draws synthetic SPI captures from a seed and writes them as files for decode tests. A Drawing
 * keeps a current sample and the level of each line; setting a line records an edge at that
 * sample, and waiting moves time on. Bits build words, words build windows, and windows build
 * traffic, all through those two steps. Build then copies the edges into a capture. The shape
 * table pairs drawing recipes with file formats; one function writes such a file, and another
 * gives the arguments that match it.
 */
#include "support/SoakShapes.h"

#include <algorithm>
#include <fstream>

#include "host/capture/CaptureWriter.h"
#include "host/capture/SigrokSessionWriter.h"

namespace soak {

namespace {

constexpr U32 kRawRate = 16000000;
constexpr U32 kVcdRate = 1000000000;
// A live device writes small chunks; the readers must join them as they come.
constexpr U64 kLiveChunk = 4096;
const char* const kLineNames[] = {"MOSI", "MISO", "CLK", "CS"};

} // namespace

Drawing::Drawing(U64 seed, U64 halfBit) : mState(seed), mHalf(halfBit) {
    // At rest: select released (high), the clock at its idle level (low).
    for (U32 line = 0; line < 4; ++line)
        mInitial[line] = mLevel[line] = line == kSelect;
}

// splitmix64: the same seed draws the same capture on every machine.
U64 Drawing::Random(U64 below) {
    U64 z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // The result runs from 0 to below - 1, so below must not be zero.
    return (z ^ (z >> 31)) % below;
}

void Drawing::Set(U32 line, bool high) {
    // An unchanged level records nothing, so each stored edge is a real flip and a line's level
    // follows from its initial level and the number of edges so far.
    if (mLevel[line] == high) return;
    mLevel[line] = high;
    std::vector<U64>& edges = mEdges[line];
    // Two changes at one sample cancel out.
    if (!edges.empty() && edges.back() == mNow)
        edges.pop_back();
    else
        edges.push_back(mNow);
}

Drawing& Drawing::Quiet(U64 samples) {
    Set(kSelect, true);
    Set(kClock, false);
    Wait(samples);
    return *this;
}

// Data half a bit before the rising edge that samples it, the clock back
// down half a bit later.
void Drawing::Bit(bool mosi, bool miso) {
    // With a half bit of 2 and data set at sample 100, the clock rises at 102 and falls at 104,
    // where the next bit may already change the data.
    Set(kMosi, mosi);
    Set(kMiso, miso);
    Wait(mHalf);
    Set(kClock, true);
    Wait(mHalf);
    Set(kClock, false);
}

void Drawing::Word(U8 mosi, U8 miso, U32 bits, bool glitch) {
    // Without a glitch the index equals the bit count, which the loop never reaches.
    const U32 glitchAt = glitch ? static_cast<U32>(Random(bits)) : bits;
    for (U32 i = 0; i < bits; ++i) {
        if (i != glitchAt) {
            // Bits go out from the highest down, so a cut word of 3 bits sends only the top three
            // of its byte.
            Bit((mosi >> (7 - i)) & 1, (miso >> (7 - i)) & 1);
            continue;
        }
        // Enable away for one sample while the clock is high.
        Set(kMosi, (mosi >> (7 - i)) & 1);
        Set(kMiso, (miso >> (7 - i)) & 1);
        Wait(mHalf);
        Set(kClock, true);
        Wait(1);
        Set(kSelect, true);
        Wait(1);
        Set(kSelect, false);
        // Two samples of the high phase are already spent, so waiting for the rest keeps the clock
        // period unchanged. With a half bit of 2 nothing remains, and select returns at the sample
        // where the clock falls.
        Wait(mHalf > 2 ? mHalf - 2 : 0);
        Set(kClock, false);
    }
}

Drawing& Drawing::Window(std::size_t words, Faults faults) {
    if (faults.clockAway) {
        // The clock goes high while select is still released. The first bit then finds it high
        // already and adds no rising edge.
        Set(kClock, true);
        Wait(mHalf);
    }
    Set(kSelect, false);
    Wait(mHalf);
    const std::size_t glitched = faults.glitch ? static_cast<std::size_t>(Random(words)) : words;
    for (std::size_t w = 0; w < words; ++w) {
        const bool last = w + 1 == words;
        // A cut last word keeps 1 to 7 bits, so it is never empty and never whole.
        const U32 bits = last && faults.cut ? 1 + static_cast<U32>(Random(7)) : 8;
        Word(static_cast<U8>(Random(256)), static_cast<U8>(Random(256)), bits, w == glitched);
        // The gap is 0 to 4 samples at the default half bit, so some words follow each other
        // directly.
        if (!last) Wait(Random(2 * mHalf + 1));
    }
    Wait(mHalf);
    Set(kSelect, true);
    Set(kClock, false);
    // Windows end with select released for 4 to 15 samples at the default half bit, which keeps
    // neighbouring windows apart.
    Wait(2 * mHalf + Random(6 * mHalf));
    return *this;
}

Drawing& Drawing::Traffic(std::size_t count, U64 faulty) {
    for (std::size_t i = 0; i < count; ++i) {
        Faults faults;
        // A rate of 300 spoils about three windows in ten, and 0 spoils none. A spoiled window
        // gets exactly one of the three faults.
        if (Random(1000) < faulty) {
            const U64 kind = Random(3);
            faults.glitch = kind == 0;
            faults.clockAway = kind == 1;
            faults.cut = kind == 2;
        }
        Window(1 + static_cast<std::size_t>(Random(4)), faults);
    }
    return *this;
}

Drawing& Drawing::Noise(U64 samples) {
    for (U64 i = 0; i < samples; ++i) {
        const U64 levels = Random(16);
        for (U32 line = 0; line < 4; ++line)
            Set(line, (levels >> line) & 1);
        Wait(1);
    }
    return *this;
}

Drawing& Drawing::Words(std::size_t count, bool select) {
    // When select is false the line is left at its current level, which is released on a new
    // drawing.
    if (select) Set(kSelect, false);
    Wait(mHalf);
    for (std::size_t i = 0; i < count; ++i) {
        Word(static_cast<U8>(Random(256)), static_cast<U8>(Random(256)), 8, false);
        Wait(Random(2 * mHalf + 1));
    }
    Wait(mHalf);
    if (select) Set(kSelect, true);
    return *this;
}

std::shared_ptr<sdkhost::Capture> Drawing::Build(U32 sampleRate) const {
    auto capture = std::make_shared<sdkhost::Capture>();
    capture->sampleRate = sampleRate;
    // The extra 16 samples place even an edge at the current sample inside the capture.
    capture->sampleCount = mNow + 16;
    for (U32 line = 0; line < 4; ++line) {
        sdkhost::CaptureLine& out = capture->lines.emplace_back();
        out.name = kLineNames[line];
        out.initial = mInitial[line] ? BIT_HIGH : BIT_LOW;
        out.transitions = mEdges[line];
    }
    return capture;
}

std::vector<Shape> Shapes(double scale) {
    // Scaled counts are cut to whole numbers but never fall below 1, so a tiny scale still draws
    // something. Quiet stretches do not pass through here and keep their full length.
    const auto n = [scale](std::size_t count) {
        return std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(count) * scale));
    };
    const std::vector<Format> all = {Format::Raw, Format::Sigrok, Format::Vcd};
    return {
        {"quiet_before", [n](Drawing& d) { d.Quiet(20000000).Traffic(n(20000)); }, all},
        {"quiet_between",
         [n](Drawing& d) { d.Traffic(n(10000)).Quiet(20000000).Traffic(n(10000)); },
         {Format::Raw}},
        {"quiet_after", [n](Drawing& d) { d.Traffic(n(20000)).Quiet(20000000); }, {Format::Raw, Format::Vcd}},
        {"all_errors",
         [n](Drawing& d) {
             for (std::size_t i = 0; i < n(5000); ++i)
                 d.Window(1 + static_cast<std::size_t>(d.Random(4)), {false, true, false});
         },
         {Format::Raw, Format::Sigrok}},
        {"glitches",
         [n](Drawing& d) {
             for (std::size_t i = 0; i < n(5000); ++i)
                 d.Window(1 + static_cast<std::size_t>(d.Random(4)), {true, false, false});
         },
         {Format::Raw}},
        {"noise", [n](Drawing& d) { d.Noise(n(2000000)); }, {Format::Raw, Format::Sigrok}},
        {"one_window", [n](Drawing& d) { d.Words(n(20000), true); }, {Format::Raw}},
        {"no_enable", [n](Drawing& d) { d.Words(n(20000), false); }, {Format::Raw}, false},
        {"mixed",
         [n](Drawing& d) {
             // At scale 1 this gives ten rounds of 2000 windows, about a tenth of them faulty,
             // each round followed by a quiet stretch of random length.
             for (std::size_t i = 0; i < 10; ++i)
                 d.Traffic(n(2000), 100).Quiet(d.Random(5000000));
         },
         all},
        {"long",
         [n](Drawing& d) { d.Quiet(50000000).Traffic(n(30000)).Quiet(50000000).Traffic(n(30000)); },
         {Format::Raw}},
    };
}

std::string WriteShape(const Shape& shape, Format format, U64 seed, const std::string& folder) {
    Drawing drawing(seed);
    shape.draw(drawing);
    // The seed is not part of the name, so drawing the same shape and format again in one folder
    // replaces the earlier file.
    const std::string path = folder + "/" + shape.name + "." + FormatName(format);
    switch (format) {
    case Format::Raw:
        vornak::WriteCaptureFile(*drawing.Build(kRawRate), path, nullptr, "bin");
        break;
    case Format::Vcd:
        vornak::WriteCaptureFile(*drawing.Build(kVcdRate), path, nullptr, "vcd");
        break;
    case Format::Sigrok: {
        std::ofstream out(path, std::ios::binary);
        out << vornak::SigrokSession(*drawing.Build(kRawRate), kLiveChunk);
        break;
    }
    }
    return path;
}

std::vector<std::string> ReadArguments(const Shape& shape, Format format) {
    std::vector<std::string> args;
    // The raw file is read with its rate given here, which must be the rate WriteShape built it
    // with.
    if (format == Format::Raw) args = {"--format", "bin", "--rate", std::to_string(kRawRate)};
    const bool named = format != Format::Raw;
    const std::string lines[] = {"--mosi", "--miso", "--clock", "--enable"};
    for (U32 line = 0; line < 4; ++line) {
        args.push_back(lines[line]);
        if (line == Drawing::kSelect && !shape.enable)
            args.push_back("none");
        else
            args.push_back(named ? kLineNames[line] : std::to_string(line));
    }
    args.insert(args.end(), {"--mode", "0"});
    return args;
}

const std::vector<Sketch>& Sketches() {
    static const std::vector<Sketch> sketches = {
        {"TrafficWithEveryFault", [](Drawing& d) { d.Traffic(600, 300); }},
        {"EveryWindowAnError",
         [](Drawing& d) {
             for (int i = 0; i < 200; ++i)
                 d.Window(2, {false, true, false});
         }},
        {"GlitchesAndCutWords",
         [](Drawing& d) {
             // Even rounds carry a glitch and odd rounds a cut word, 100 windows of each.
             for (int i = 0; i < 200; ++i)
                 d.Window(3, {i % 2 == 0, false, i % 2 == 1});
         }},
        {"OneWindow", [](Drawing& d) { d.Words(500, true); }},
    };
    return sketches;
}

// These names also serve as the file extensions in WriteShape.
const char* FormatName(Format format) {
    switch (format) {
    case Format::Raw:
        return "bin";
    case Format::Sigrok:
        return "sr";
    case Format::Vcd:
        return "vcd";
    }
    return "bin";
}

} // namespace soak
