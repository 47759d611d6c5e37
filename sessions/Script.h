// A reader driver's conversation with a TRF7970A as SPI windows: direct
// commands, register reads and writes (MISO as the chip answers), and the
// sequences a driver makes of them, with the pauses between. How the lines
// are drawn from it (rate, clock, mode, which wire is which) goes with it.
#pragma once

#include <utility>
#include <vector>

#include <SdkTypes.h>

namespace sessions {

using Bytes = std::vector<U8>;

// One chip-select window.
struct Window {
    Bytes mosi;
    Bytes miso; // 0 where shorter than mosi
    double pauseBeforeUs = 0;
    unsigned extraClocks = 0; // clock pulses after the last word (a TRF7960's dummy clock)
};

struct DrawOptions {
    U32 sampleRate = 24000000;
    U32 clockHz = 2000000;
    int mode = 1;                 // SPI mode the firmware drives, 0-3
    bool swapDataLines = false;   // MOSI's wire carries MISO and the other way round
    bool swapClockEnable = false; // the clock's wire is named as the enable line's
    bool enableLine = true;       // false: no chip select in the capture
};

// The interrupt mask register after Software Initialization.
constexpr U8 kMaskAfterInit = 0x3E;

class Script {
  public:
    // The pause before the next window.
    Script& Pause(double us);
    Script& Window(Bytes mosi, Bytes miso = {});
    // Clock pulses after the last word of the last window.
    Script& ExtraClocks(unsigned pulses);
    Script& Command(U8 code);
    // A single write, or a continuous one for several values.
    Script& Write(U8 reg, const Bytes& values);
    // A single read, or a continuous one (the chip's answer).
    Script& Read(U8 reg, const Bytes& answer);
    // The IRQ status read as drivers read it: 0x6C and two bytes (the
    // interrupt mask after it, as last written).
    Script& Irq(U8 status);
    Script& IrqSingle(U8 status);

    // Software Initialization, Idle, 1 ms, Reset FIFO, modulator, regulator,
    // NFC target level (TI's reader firmware's start-up).
    Script& Init();
    // Reset FIFO, a transmit command, TX length and the frame, in one window.
    Script& Transmit(const Bytes& frame, bool crc, unsigned lastBits = 8);
    // The TX length bytes for a frame of `bytes` bytes, the last `lastBits` long.
    static std::pair<U8, U8> Length(std::size_t bytes, unsigned lastBits = 8);
    // End of TX, Reset FIFO, the RX interrupt, FIFO status and the FIFO's
    // bytes, then Reset FIFO.
    Script& Answer(const Bytes& bytes, U8 irq = 0x40);
    // End of TX, Reset FIFO, then the no-response interrupt.
    Script& NoAnswer();

    const std::vector<sessions::Window>& Windows() const { return mWindows; }
    DrawOptions& Draw() { return mDraw; }
    const DrawOptions& Draw() const { return mDraw; }

  private:
    std::vector<sessions::Window> mWindows;
    double mPause = 0;
    U8 mMask = kMaskAfterInit;
    DrawOptions mDraw;
};

} // namespace sessions
