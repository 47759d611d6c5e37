/*
 * Drives every rule over a run and folds what they report into findings. Each transaction is
 * tallied, shown to the rules, taken into the trace and then given to the chip model; the frames
 * the model completes go through the rules and the trace the same way. Rules answer through a sink
 * that leads back to `Add`, which groups occurrences by rule and key. The order matters, because
 * rules judge a step against a trace that does not contain it yet. `Finish` closes the run with
 * the model's last frames and an end step.
 */
#include "diagnostics/Checker.h"

#include <algorithm>

#include "diagnostics/ChipFacts.h"
#include "trf7970a/ChipCodes.h"

namespace diag {

namespace {

// Occurrences whose transactions and frames a finding keeps as evidence.
constexpr std::size_t kEvidenceKept = 4;
// Windows whose first bytes the checks of the bus look at.
constexpr std::size_t kWindowsKept = 4096;

// Evidence is matched by index alone, so a transaction reported twice is kept once. A finding
// holds at most 3 * 4 = 12 entries of each kind.
void Merge(std::vector<Evidence>& into, const std::vector<Evidence>& more) {
    for (const Evidence& e : more) {
        if (into.size() >= 3 * kEvidenceKept) return;
        const bool known =
            std::any_of(into.begin(), into.end(), [&](const Evidence& x) { return x.index == e.index; });
        if (!known) into.push_back(e);
    }
    std::sort(into.begin(), into.end(),
              [](const Evidence& a, const Evidence& b) { return a.index < b.index; });
}

} // namespace

// Rules only see a `Sink`; this one adds the rule's index, so that `Add` knows whose occurrence it
// gets. It refers to the checker, which therefore must stay in place.
class Checker::RuleSink final : public Sink {
  public:
    RuleSink(Checker& checker, std::size_t rule) : mChecker(checker), mRule(rule) {}
    void Add(Occurrence occurrence) override { mChecker.Add(mRule, std::move(occurrence)); }

  private:
    Checker& mChecker;
    std::size_t mRule;
};

// `mModel` has to stay declared before `mTrace`, whose constructor takes it.
Checker::Checker(const CheckerOptions& options)
    : mTrace(mModel, options.sampleRate, options.trigger, options.assumedExactly) {
    if (options.assumeIsoControl) mModel.Assume(*options.assumeIsoControl);
    // One sink per rule, at the rule's own index: `Run` pairs the two lists by position.
    for (std::size_t i = 0; i < TrafficRules().size(); ++i)
        mSinks.push_back(std::make_unique<RuleSink>(*this, i));
}

// Defined here because `mSinks` can only be destroyed where `RuleSink` is a complete type.
Checker::~Checker() = default;

void Checker::Run(const Step& step) {
    const std::vector<Rule>& rules = TrafficRules();
    for (std::size_t i = 0; i < rules.size(); ++i)
        rules[i].check(step, mTrace, *mSinks[i]);
}

void Checker::Apply(const trf::Transaction& t, std::vector<trf::RfFrame>& out) {
    Count(t);
    Step step;
    step.kind = StepKind::Transaction;
    step.transaction = &t;
    Run(step);
    // Only now, after the rules: IrqNotCleared, for one, compares the status being read with the
    // trace's last one, and would otherwise compare it with itself.
    mTrace.Apply(t);
    // `out` may already hold earlier frames; only those appended from here on are stepped.
    const std::size_t from = out.size();
    mModel.Apply(t, out);
    Frames(out, from, false);
}

void Checker::Finish(std::vector<trf::RfFrame>& out) {
    const std::size_t from = out.size();
    mModel.Finish(out);
    Frames(out, from, true);
    Step step;
    step.kind = StepKind::End;
    Run(step);
}

void Checker::Frames(std::vector<trf::RfFrame>& out, std::size_t from, bool atEnd) {
    for (std::size_t i = from; i < out.size(); ++i) {
        const trf::RfFrame& frame = out[i];
        if (frame.direction == rf::Direction::Tx && mTrace.TxOf(frame)) ++mCounts.requests;
        if (frame.direction == rf::Direction::Rx && !frame.bytes.empty()) ++mCounts.answers;
        Step step;
        step.kind = StepKind::Frame;
        // Points into `out`, so it holds only during this step: the vector may move its frames
        // when it grows.
        step.frame = &frame;
        // The model numbers its frames as it hands them on, as --rf shows them.
        step.frameIndex = frame.index;
        step.closedByEnd = atEnd;
        Run(step);
        mTrace.ApplyFrame(frame, frame.index);
    }
}

const TransmitState* Checker::ChangedState(const trf::RfFrame& frame) const {
    const TxRecord* tx = mTrace.TxOf(frame);
    return tx && tx->stateChanged ? &tx->state : nullptr;
}

// One transaction can raise several signs, and `Odd()` adds them all up.
void Checker::Count(const trf::Transaction& t) {
    using trf::TransactionKind;
    ++mSigns.transactions;
    // A window opened by an idle-clock error frame shows no first byte.
    if (t.packet && t.packet != mLastPacket && mSigns.windows.size() < kWindowsKept &&
        t.kind != TransactionKind::ErrorFrame)
        mSigns.windows.push_back(
            {static_cast<U8>(t.firstWord & 0xFF), static_cast<U8>(t.firstMisoWord & 0xFF)});
    // Error frames count here too, so the next transaction of a window they opened is not taken
    // for its first.
    if (t.packet) mLastPacket = t.packet;
    switch (t.kind) {
    case TransactionKind::Command:
        if (!chip::IsDefinedCommand(t.code)) ++mSigns.undefinedCommands;
        // 0x8F & 0x60 is 0 and counts; a defined code sent with bit 6 or 5 set does not.
        if (chip::IsDefinedCommand(t.code) && (t.firstWord & 0x60) == 0) ++mSigns.definedCommands;
        if ((t.firstWord & 0x60) != 0) ++mSigns.commandBitsSet;
        return;
    case TransactionKind::Write:
    case TransactionKind::WriteContinuous:
    case TransactionKind::Read:
    case TransactionKind::ReadContinuous:
        break;
    case TransactionKind::ErrorFrame:
        return;
    }
    if (t.data.empty()) ++mSigns.emptyAccesses;
    if (t.IsRead() && !t.data.empty()) ++mSigns.reads;
    const bool continuous =
        t.kind == TransactionKind::WriteContinuous || t.kind == TransactionKind::ReadContinuous;
    if (continuous && !mSigns.continuousAt) mSigns.continuousAt = t.startSample;
    for (const trf::DataByte& byte : t.data) {
        if (chip::IsReserved(byte.reg)) ++mSigns.reservedRegisters;
        if (t.IsWrite() && chip::IsReadOnly(byte.reg)) ++mSigns.readOnlyWrites;
        if (t.IsRead() && chip::IsWriteOnly(byte.reg)) ++mSigns.writeOnlyReads;
        if (t.IsWrite() && byte.reg == trf_codes::kIsoControl &&
            chip::IsReservedIsoMode(static_cast<U8>(byte.value & 0xFF)))
            ++mSigns.reservedModes;
    }
    // Without data the loop above saw no register, so the address itself is checked.
    if (t.data.empty() && chip::IsReserved(t.code)) ++mSigns.reservedRegisters;
}

void Checker::Add(std::size_t rule, Occurrence o) {
    const Rule& r = TrafficRules()[rule];
    const auto key = std::make_pair(rule, o.key);
    const auto found = mIndex.find(key);
    if (found == mIndex.end()) {
        // Such an occurrence can support a finding but never open one.
        if (o.evidenceOnly) return;
        Finding f;
        f.rule = r.id;
        f.severity = r.severity;
        f.certainty = o.certainty.value_or(r.certainty);
        f.message = o.message;
        f.brief = o.brief.empty() ? o.message : o.brief;
        f.advice = r.advice;
        f.source = r.source;
        f.sample = o.sample;
        Merge(f.transactions, o.transactions);
        Merge(f.frames, o.frames);
        // The position the finding is about to take; an index stays valid when the vector grows.
        mIndex.emplace(key, mFindings.size());
        mFindings.push_back(std::move(f));
        return;
    }
    Finding& f = mFindings[found->second];
    if (!o.evidenceOnly) ++f.count;
    // Occurrences two to four still add evidence; the fifth only raises the count.
    if (f.count <= kEvidenceKept) {
        Merge(f.transactions, o.transactions);
        Merge(f.frames, o.frames);
    }
}

std::vector<Finding> Checker::Findings() const {
    // Works on a copy, so asking again during a run does not append the count twice.
    std::vector<Finding> findings = mFindings;
    for (Finding& f : findings)
        if (f.count > 1) f.message += " (" + std::to_string(f.count) + " times)";
    return findings;
}

} // namespace diag
