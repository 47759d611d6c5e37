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
    // More bytes into the FIFO after a FIFO-level interrupt.
    TrfTraffic& Refill(const Bytes& bytes);
    // The IRQ status read together with the next register.
    TrfTraffic& Irq(U8 status, U8 next = 0x3E);
    // End of TX, then the answer: the RX interrupt (`irq`), the FIFO status
    // and the FIFO bytes, closed by Reset FIFO.
    TrfTraffic& Answer(const Bytes& bytes, U8 irq = 0x40);
    // End of TX, then no response.
    TrfTraffic& NoAnswer();

    std::shared_ptr<sdkhost::Capture> Build() const;

  private:
    SpiWaveform mBus;
};

struct Conversation {
    std::vector<trf::Transaction> transactions;
    std::vector<trf::RfFrame> frames;
};

// The capture through the worker (SPI mode 1, 8 bits, enable active low, as
// drawn), then the transactions and the chip model's frames.
Conversation RunConversation(const std::shared_ptr<sdkhost::Capture>& capture);

} // namespace testsupport
