// The shapes of capture that a streamed, parted decode must get exactly as
// right as the plain one: long quiet stretches beside dense traffic, windows
// that are all idle-clock errors, enable glitches inside words, noise, one
// window over everything, no enable line. Each is drawn from a seed on four
// lines (MOSI, MISO, CLK, CS active low) in SPI mode 0, data changing half a
// bit before the edge that samples it, as a real chip drives it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <host/Capture.h>

namespace soak {

// Draws the four lines sample by sample, keeping only their changes.
class Drawing {
  public:
    static constexpr U32 kMosi = 0, kMiso = 1, kClock = 2, kSelect = 3;

    explicit Drawing(U64 seed, U64 halfBit = 2);

    U64 Now() const { return mNow; }
    U64 Random(U64 below);

    // The lines at rest (select released, clock low) for `samples`.
    Drawing& Quiet(U64 samples);
    // One window of random words. `glitch`: enable drops for one sample in
    // the middle of a random word; `clockAway`: the window starts with the
    // clock away from its idle level (an idle-clock error); `cut`: the
    // window ends in the middle of its last word.
    struct Faults {
        bool glitch = false;
        bool clockAway = false;
        bool cut = false;
    };
    Drawing& Window(std::size_t words, Faults faults);
    // `count` windows of 1 to 4 random words, `faulty` in a thousand of
    // them with a fault drawn at random.
    Drawing& Traffic(std::size_t count, U64 faulty = 0);
    // Random levels on every line at every sample.
    Drawing& Noise(U64 samples);
    // Random words with the select line held active throughout (`select`)
    // or never driven at all.
    Drawing& Words(std::size_t count, bool select);

    std::shared_ptr<sdkhost::Capture> Build(U32 sampleRate) const;

  private:
    void Set(U32 line, bool high);
    void Wait(U64 samples) { mNow += samples; }
    void Bit(bool mosi, bool miso);
    void Word(U8 mosi, U8 miso, U32 bits, bool glitch);

    U64 mState;
    const U64 mHalf;
    U64 mNow = 1;
    bool mInitial[4];
    bool mLevel[4];
    std::vector<U64> mEdges[4];
};

// Small drawings whose packets cut stretches of output every way: traffic
// with every fault, windows that are all idle-clock errors, glitches and cut
// words, one window over everything. Drawn in memory, for the tests that
// write outputs in stretches.
struct Sketch {
    const char* name;
    void (*draw)(Drawing&);
};
const std::vector<Sketch>& Sketches();

enum class Format { Raw, Sigrok, Vcd };

struct Shape {
    std::string name;
    std::function<void(Drawing&)> draw;
    std::vector<Format> formats;
    bool enable = true; // false: decoded with --enable none
};

// Every shape the soak decodes; `scale` multiplies the traffic (1 for the
// bounded run of the suite).
std::vector<Shape> Shapes(double scale);

// Writes the capture drawn for `shape` in `format`: raw samples at 16 MHz,
// a sigrok session in 4 KiB chunks as a live device writes it, or a VCD at
// 1 GHz (its unit, 1 ns, the sample period). Returns the file's path.
std::string WriteShape(const Shape& shape, Format format, U64 seed, const std::string& folder);

// What `vornak decode` needs to read the file the way it was written.
std::vector<std::string> ReadArguments(const Shape& shape, Format format);

const char* FormatName(Format format);

} // namespace soak
