// A firmware's conversation with a TRF7970A drawn as an SPI capture: direct
// commands, register reads and writes, and the sequences a reader driver
// makes of them (load and send a frame, wait for the interrupt, read the
// FIFO). The capture then goes through the real worker.
#pragma once

#include <memory>
#include <vector>

#include <host/Capture.h>

#include "support/TestSupport.h"
#include "trf7970a/ChipModel.h"
#include "trf7970a/Transactions.h"

namespace testsupport {

class TrfTraffic {
  public:
    using Bytes = std::vector<U8>;

    TrfTraffic();

    // One enable window holding the given words, MISO as given (0 where short).
    TrfTraffic& Window(const std::vector<U64>& mosi, const std::vector<U64>& miso = {});
    TrfTraffic& Command(U8 code);
    // A single write, or a continuous one for several values.
    TrfTraffic& Write(U8 reg, const Bytes& values);
    // A single read, or a continuous one for several values (what the chip answers).
    TrfTraffic& Read(U8 reg, const Bytes& values);

    // Software Initialization, Idle, chip status (RF on) and ISO Control.
    TrfTraffic& Init(U8 isoControl);
    // Reset FIFO, a transmit command, TX length for `frame` (its last byte
    // `lastBits` long) and the first `loadNow` bytes into the FIFO, in one
    // window (the driver's usual burst). `declared` overrides the length.
    TrfTraffic& Transmit(const Bytes& frame, bool crc, unsigned lastBits = 8,
                         std::size_t loadNow = ~std::size_t{0}, std::size_t declared = ~std::size_t{0});
    // More bytes into the FIFO after a FIFO-level interrupt (`irq`: 0x20,
    // or 0xA0 as the chip reads while its transmit goes on).
    TrfTraffic& Refill(const Bytes& bytes, U8 irq = 0x20);
    // The IRQ status read together with the next register.
    TrfTraffic& Irq(U8 status, U8 next = 0x3E);
    // End of TX, then the answer: the RX interrupt (`irq`), the FIFO status
    // and the FIFO bytes, closed by Reset FIFO.
    TrfTraffic& Answer(const Bytes& bytes, U8 irq = 0x40);
    // The same without the closing Reset FIFO: the firmware goes on with
    // other registers first, as the Linux driver does.
    TrfTraffic& Receive(const Bytes& bytes, U8 irq = 0x40);
    // The chip raises its IRQ line now (a short pulse on a fifth line, "IRQ"),
    // after `delay` samples of quiet.
    TrfTraffic& IrqPulse(U64 delay = 0);
    TrfTraffic& Gap(U64 samples);
    // The IRQ pulses drawn so far: the samples of their rising edges.
    std::vector<U64> IrqEdges() const;
    // End of TX, then no response.
    TrfTraffic& NoAnswer();

    std::shared_ptr<sdkhost::Capture> Build() const;

  private:
    SpiWaveform mBus;
    std::vector<U64> mIrq; // the IRQ line's transitions
};

struct Conversation {
    std::vector<trf::Transaction> transactions;
    std::vector<trf::RfFrame> frames;
};

// The capture through the worker (SPI mode 1, 8 bits, enable active low, as
// drawn), then the transactions and the chip model's frames, walked as the
// host walks them (with the IRQ line's edges, where the capture has one).
Conversation RunConversation(const std::shared_ptr<sdkhost::Capture>& capture);

// The sample rate the traffic is drawn at.
constexpr U32 kTrafficRate = 2000000;

// ISO Control values the tests set.
namespace modes {
constexpr U8 kIso15693High = 0x02; // high bit rate, one subcarrier, 1 out of 4, RX CRC checked
constexpr U8 kIso14443aNoRxCrc = 0x88;
constexpr U8 kIso14443a = 0x08;
constexpr U8 kIso14443b = 0x0C;
constexpr U8 kFelica212 = 0x1A;
} // namespace modes

// A frame's errors, comma separated, and a field's value ("<none>" without it).
std::string Errors(const trf::RfFrame& frame);
std::string FieldValue(const trf::RfFrame& frame, const std::string& name);

} // namespace testsupport
