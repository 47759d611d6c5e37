// The layers above the register traffic, as the host writes them: the
// transactions of a run as data, and the RF conversation that the chip model
// follows from them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <AnalyzerResults.h>
#include <host/AnalyzerHost.h>
#include <host/Capture.h>

#include "diagnostics/Checker.h"
#include "host/io/OutputFile.h"
#include "host/io/StopToken.h"
#include "host/session/Packets.h"
#include "trf7970a/ChipModel.h"
#include "trf7970a/Transactions.h"

namespace vornak {

// Sample numbers as seconds from the trigger, exactly: the difference is an
// integer, and one division rounds it once.
struct TimeBase {
    U64 trigger = 0;
    U32 rate = 1;
    double Seconds(U64 sample) const;
    // A number of samples as seconds.
    double Duration(U64 samples) const;
};

TimeBase TimeBaseOf(sdkhost::AnalyzerHost& host);

// What the chip model is told before a walk: the ISO Control of a capture
// that starts after the set-up (--iso-control).
struct ModelSeed {
    std::optional<U8> isoControl;
    bool exact = true; // given as a value, not as a protocol's usual one
};

// What the chip model may know besides the register traffic: the rising
// edges of the chip's IRQ line, where the capture has it, the sample rate
// (answers later than allowed are flagged only with both), and the seed.
struct ConversationInputs {
    std::vector<U64> irqEdges; // ascending
    U32 sampleRate = 0;
    ModelSeed seed;
};

// The rising edges of a capture's line.
std::vector<U64> RisingEdges(const sdkhost::CaptureLine& line);

// The chip model over a run's transactions, in order: its own, or a
// checker's (the checker was given the seed, and its rules follow), told
// the IRQ line's edges before the transactions after them. `inputs` outlive it.
class ConversationModel {
  public:
    ConversationModel(const ConversationInputs& inputs, diag::Checker* checker);
    // The frames the transaction completes are appended to `out`, in the
    // order they started.
    void Apply(const trf::Transaction& transaction, std::vector<trf::RfFrame>& out);
    // The run has ended: the frames still open.
    void Finish(std::vector<trf::RfFrame>& out);

  private:
    trf::ChipModel mOwn;
    diag::Checker* const mChecker;
    const std::vector<U64>& mEdges;
    std::size_t mNextEdge = 0;
};

// Walks the run once, in order; either callback may be empty. Frames come
// as soon as the model completes them, in the order they started. Returns
// the frames it read: all of them. With a checker, the checker's chip model
// makes the frames (the checker was given the seed), and its rules follow.
U64 WalkConversation(AnalyzerResults& results,
                     const std::function<void(const trf::Transaction&)>& onTransaction,
                     const std::function<void(const trf::RfFrame&)>& onFrame,
                     const StopToken& stop = NeverStop(), const ConversationInputs& inputs = {},
                     diag::Checker* checker = nullptr);

// "→" for what the chip sent, "←" for what it received.
const char* Arrow(rf::Direction direction);
// "tx", "rx".
const char* DirectionName(rf::Direction direction);

// Whether a transaction lies in the packets (all do without a range), and
// whether an RF frame was carried by one that does.
class PacketFilter {
  public:
    explicit PacketFilter(const std::optional<PacketRange>& packets) : mPackets(packets) {}
    bool Keep(const trf::Transaction& transaction);
    bool Keep(const trf::RfFrame& frame) const;

  private:
    std::optional<PacketRange> mPackets;
    std::vector<bool> mKept; // by transaction index
};

} // namespace vornak
