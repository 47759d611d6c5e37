// Runs the rules on a run's transactions as the chip model follows them:
// the checker owns the model, so the frames it hands on are the frames
// `vornak rf` shows, and every rule sees the state they were made in.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Finding.h"
#include "diagnostics/Rules.h"
#include "diagnostics/Trace.h"
#include "diagnostics/TransmitState.h"
#include "trf7970a/ChipModel.h"
#include "trf7970a/Transactions.h"

namespace diag {

struct CheckerOptions {
    U32 sampleRate = 1;
    U64 trigger = 0;
    // A capture that starts after the set-up: the ISO Control the model
    // takes until the capture shows it; exact when given as a value, not
    // as a protocol's usual one.
    std::optional<U8> assumeIsoControl;
    bool assumedExactly = true;
};

// The first MOSI and MISO byte of a window, as the plug-in framed it.
struct WindowStart {
    U8 mosi = 0, miso = 0;
};

// What the traffic showed that TRF7970A firmware does not send, and the
// windows' first bytes, for the checks of the bus.
struct TrafficSigns {
    U64 transactions = 0;
    U64 undefinedCommands = 0;        // command codes the chip does not define
    U64 commandBitsSet = 0;           // command bytes with bits 6-5 set (0xA0-0xFF)
    U64 emptyAccesses = 0;            // an address byte whose window ended without data
    U64 reservedRegisters = 0;        // accesses of reserved and test registers
    U64 readOnlyWrites = 0;           // writes of read-only registers
    U64 writeOnlyReads = 0;           // reads of write-only registers
    U64 reservedModes = 0;            // ISO Control values that name no protocol
    U64 reads = 0;                    // reads that clocked data
    U64 definedCommands = 0;          // direct commands the chip defines
    std::optional<U64> continuousAt;  // the first continuous access's sample
    std::vector<WindowStart> windows; // the first few thousand

    U64 Odd() const {
        return undefinedCommands + commandBitsSet + emptyAccesses + reservedRegisters + readOnlyWrites +
               writeOnlyReads + reservedModes;
    }
};

// Requests sent and answers received, for the verdict.
struct Exchanges {
    U64 requests = 0;
    U64 answers = 0; // answers with bytes
};

class Checker {
  public:
    explicit Checker(const CheckerOptions& options);
    ~Checker();
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    // As ChipModel::Apply and Finish: the frames a transaction completes
    // are appended to `out`.
    void Apply(const trf::Transaction& transaction, std::vector<trf::RfFrame>& out);
    void Finish(std::vector<trf::RfFrame>& out);

    const trf::ChipModel& Model() const { return mModel; }
    // What the model may know besides the traffic, as ChipModel takes it.
    void SetSampleRate(U32 rate) { mModel.SetSampleRate(rate); }
    void IrqEdge(U64 sample) { mModel.IrqEdge(sample); }
    // For a frame a transmit command started (just handed on): the state
    // at that command where it differs from the transmit before; null for
    // an unchanged state and for every other frame.
    const TransmitState* ChangedState(const trf::RfFrame& frame) const;

    // The traffic's findings so far, in the order they first showed.
    std::vector<Finding> Findings() const;
    const TrafficSigns& Signs() const { return mSigns; }
    const Exchanges& Counts() const { return mCounts; }

  private:
    class RuleSink;
    void Run(const Step& step);
    void Frames(std::vector<trf::RfFrame>& out, std::size_t from, bool atEnd);
    void Count(const trf::Transaction& t);
    void Add(std::size_t rule, Occurrence occurrence);

    trf::ChipModel mModel;
    Trace mTrace;
    TrafficSigns mSigns;
    Exchanges mCounts;
    std::optional<U64> mLastPacket;
    std::vector<Finding> mFindings;
    std::map<std::pair<std::size_t, std::string>, std::size_t> mIndex;
    std::vector<std::unique_ptr<RuleSink>> mSinks;
};

} // namespace diag
