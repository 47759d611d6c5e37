/*
 * Turns a script's windows into the sample numbers at which each line changes level. Draw moves a
 * pen along a time axis counted in samples: for each window it lowers chip select, lets DrawWord
 * toggle the clock and place the data bits, then raises chip select again. The pen keeps its time
 * as a fraction and rounds only when a level changes, so rounding errors do not add up over a long
 * session. The finished lines are named last, which is where swapped or missing probes come in.
 */
#include "sessions/Draw.h"

#include <cmath>
#include <string>

namespace sessions {

namespace {

enum Line { kMosi, kMiso, kClock, kSelect, kLines };

// Lead-in before the first window and the tail after the last one.
constexpr double kLeadUs = 20;
constexpr double kTailUs = 20;

class Pen {
  public:
    Pen(const DrawOptions& o)
        : mRate(o.sampleRate), mHalf(static_cast<double>(o.sampleRate) / (2.0 * o.clockHz)) {
        mLevel[kClock] = o.mode >= 2;
        mLevel[kSelect] = true;
        for (int i = 0; i < kLines; ++i)
            mInitial[i] = mLevel[i];
    }

    void Wait(double halves) { mNow += halves * mHalf; }
    void WaitUs(double us) { mNow += us * 1e-6 * mRate; }
    void Set(Line line, bool level) {
        // Stored changes carry no level, so a call that changes nothing must not leave an entry;
        // it would invert the rest of the line.
        if (mLevel[line] == level) return;
        mLevel[line] = level;
        const U64 sample = static_cast<U64>(std::llround(mNow));
        std::vector<U64>& changes = mChanges[line];
        // A change on sample 0 has no sample before it and becomes the start level instead.
        if (sample == 0)
            mInitial[line] = level;
        else if (!changes.empty() && changes.back() >= sample)
            changes.pop_back(); // two changes on one sample cancel
        else
            changes.push_back(sample);
    }
    void Toggle(Line line) { Set(line, !mLevel[line]); }

    sdkhost::CaptureLine Take(Line line, std::string name) {
        return sdkhost::CaptureLine{std::move(name), mInitial[line] ? BIT_HIGH : BIT_LOW, mChanges[line]};
    }
    // One more than the last sample's index, so an edge at the current time still lies inside the
    // capture.
    U64 Samples() const { return static_cast<U64>(std::llround(mNow)) + 1; }

  private:
    U32 mRate;
    // Samples per half clock; a fraction is allowed, as 3 MHz over a 2 MHz clock gives 0.75.
    // Half-clock steps from 60.75 then round to 61, 62 and 62, and the last two cancel.
    double mHalf;
    double mNow = 0;
    bool mLevel[kLines] = {};
    bool mInitial[kLines] = {};
    std::vector<U64> mChanges[kLines];
};

// Index 0 is the most significant bit: 0x93 gives 1, 0, 0, 1, 0, 0, 1, 1.
bool Bit(U8 byte, int index) { return ((byte >> (7 - index)) & 1) != 0; }

// One word: with CPHA 1 the sender shifts each bit out on the leading edge,
// with CPHA 0 before the first edge and on each trailing one.
void DrawWord(Pen& pen, U8 mosi, U8 miso, bool cpha1) {
    auto put = [&](int bit) {
        pen.Set(kMosi, Bit(mosi, bit));
        pen.Set(kMiso, Bit(miso, bit));
    };
    if (!cpha1) {
        put(0);
        pen.Wait(1);
    }
    for (int bit = 0; bit < 8; ++bit) {
        // Toggling rather than setting a level serves both clock polarities; sixteen toggles bring
        // the clock back to its idle level.
        pen.Toggle(kClock);
        if (cpha1) put(bit);
        pen.Wait(1);
        pen.Toggle(kClock);
        // Bit 7 has no successor, so the last trailing edge leaves the data lines alone.
        if (!cpha1 && bit < 7) put(bit + 1);
        pen.Wait(1);
    }
}

} // namespace

sdkhost::Capture Draw(const Script& script) {
    const DrawOptions& o = script.Draw();
    Pen pen(o);
    const bool cpha1 = o.mode % 2 == 1;
    pen.WaitUs(kLeadUs);
    for (const Window& w : script.Windows()) {
        pen.WaitUs(w.pauseBeforeUs);
        pen.Set(kSelect, false);
        pen.Wait(1);
        for (std::size_t i = 0; i < w.mosi.size(); ++i) {
            // Both directions share one index, so miso must hold at least as many bytes as mosi.
            DrawWord(pen, w.mosi[i], w.miso[i], cpha1);
            if (i + 1 < w.mosi.size()) pen.Wait(1);
        }
        // The data lines keep their last bit during these pulses and drop to low only afterwards.
        for (unsigned p = 0; p < w.extraClocks; ++p) {
            pen.Toggle(kClock);
            pen.Wait(1);
            pen.Toggle(kClock);
            pen.Wait(1);
        }
        pen.Set(kMosi, false);
        pen.Set(kMiso, false);
        pen.Wait(1);
        pen.Set(kSelect, true);
    }
    pen.WaitUs(kTailUs);

    sdkhost::Capture capture;
    capture.format = "simulation";
    capture.source = "session";
    capture.sampleRate = o.sampleRate;
    capture.sampleCount = pen.Samples();
    const char* data[2] = {"MOSI", "MISO"};
    // Only the names trade places; the edges and the order of the channels stay the same.
    if (o.swapDataLines) std::swap(data[0], data[1]);
    capture.lines.push_back(pen.Take(kMosi, data[0]));
    capture.lines.push_back(pen.Take(kMiso, data[1]));
    const char* timing[2] = {"CLK", "CS"};
    if (o.swapClockEnable) std::swap(timing[0], timing[1]);
    capture.lines.push_back(pen.Take(kClock, timing[0]));
    if (o.enableLine) capture.lines.push_back(pen.Take(kSelect, timing[1]));
    return capture;
}

} // namespace sessions
