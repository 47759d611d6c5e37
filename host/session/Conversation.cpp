/*
 * Turns a decoded capture into a conversation: transactions are read in order, and a model fed
 * with them and the IRQ edges yields RF frames. WalkConversation drives this and hands both to
 * callbacks. The model behind it is either the caller's checker or one held here, so rules and
 * frames come from a single pass. The rest converts samples to seconds, finds rising edges, names
 * directions and filters by packet.
 */
#include "host/session/Conversation.h"

#include <optional>
#include <vector>

#include "host/io/Errors.h"
#include "host/io/OutputFile.h"
#include "host/io/Text.h"

namespace vornak {

double TimeBase::Duration(U64 samples) const {
    return static_cast<double>(samples) / static_cast<double>(rate);
}

// The samples are unsigned, so the smaller is taken from the larger and the sign added after; a
// plain subtraction would wrap before the trigger. With trigger 1000 and rate 200, sample 400
// gives -3.0.
double TimeBase::Seconds(U64 sample) const {
    const double difference =
        sample >= trigger ? static_cast<double>(sample - trigger) : -static_cast<double>(trigger - sample);
    return difference / static_cast<double>(rate);
}

TimeBase TimeBaseOf(sdkhost::AnalyzerHost& host) {
    Analyzer& analyzer = host.GetAnalyzer();
    TimeBase time;
    time.trigger = analyzer.GetTriggerSample();
    // A rate of 0 becomes 1, which keeps the divisions above finite.
    time.rate = analyzer.GetSampleRate() == 0 ? 1 : analyzer.GetSampleRate();
    return time;
}

std::vector<U64> RisingEdges(const sdkhost::CaptureLine& line) {
    std::vector<U64> edges;
    bool high = line.initial == BIT_HIGH;
    for (U64 sample : line.transitions) {
        // Each transition flips the level. From low, changes at 10, 20, 30 give 10 and 30; from
        // high, only 20.
        if (!high) edges.push_back(sample);
        high = !high;
    }
    return edges;
}

ConversationModel::ConversationModel(const ConversationInputs& inputs, diag::Checker* checker)
    : mChecker(checker), mEdges(inputs.irqEdges) {
    if (mChecker != nullptr) {
        mChecker->SetSampleRate(inputs.sampleRate);
        return;
    }
    mOwn.SetSampleRate(inputs.sampleRate);
    // The seed reaches only the model held here; a caller's checker keeps the state it came with.
    if (inputs.seed.isoControl) mOwn.Assume(*inputs.seed.isoControl);
}

// mNextEdge carries over between calls, so transactions must come in order of start. An edge on
// the start sample itself goes in first.
void ConversationModel::Apply(const trf::Transaction& transaction, std::vector<trf::RfFrame>& out) {
    // The model takes each edge before the transactions after it.
    for (; mNextEdge < mEdges.size() && mEdges[mNextEdge] <= transaction.startSample; ++mNextEdge)
        mChecker != nullptr ? mChecker->IrqEdge(mEdges[mNextEdge]) : mOwn.IrqEdge(mEdges[mNextEdge]);
    if (mChecker != nullptr)
        mChecker->Apply(transaction, out);
    else
        mOwn.Apply(transaction, out);
}

void ConversationModel::Finish(std::vector<trf::RfFrame>& out) {
    if (mChecker != nullptr)
        mChecker->Finish(out);
    else
        mOwn.Finish(out);
}

U64 WalkConversation(AnalyzerResults& results,
                     const std::function<void(const trf::Transaction&)>& onTransaction,
                     const std::function<void(const trf::RfFrame&)>& onFrame, const StopToken& stop,
                     const ConversationInputs& inputs, diag::Checker* checker) {
    trf::TransactionReader reader(results);
    // Without frames to hand on or rules to follow, no model runs.
    std::optional<ConversationModel> model;
    // A checker needs the model even without onFrame; deliver then drops the frames.
    if (checker != nullptr || onFrame) model.emplace(inputs, checker);
    trf::Transaction transaction;
    std::vector<trf::RfFrame> frames;
    const auto deliver = [&]() {
        if (onFrame)
            for (const trf::RfFrame& frame : frames)
                onFrame(frame);
        frames.clear();
    };
    while (reader.Next(transaction)) {
        if (stop.Requested()) Interrupted();
        // Comes before the transaction's frames, so a PacketFilter can record its choice before a
        // frame asks for it.
        if (onTransaction) onTransaction(transaction);
        if (model) model->Apply(transaction, frames);
        deliver();
    }
    if (model) model->Finish(frames);
    deliver();
    return reader.FramesRead();
}

const char* DirectionName(rf::Direction direction) {
    switch (direction) {
    case rf::Direction::Tx:
        return "tx";
    case rf::Direction::Rx:
        return "rx";
    }
    return "tx";
}

const char* Arrow(rf::Direction direction) {
    switch (direction) {
    case rf::Direction::Tx:
        return "\u2192";
    case rf::Direction::Rx:
        return "\u2190";
    }
    return "\u2192";
}

bool PacketFilter::Keep(const trf::Transaction& transaction) {
    const bool keep = Keeps(mPackets, transaction.packet);
    // Skipped indexes count as not kept: index 5 on a size of 2 fills 2 to 4 with false.
    if (mKept.size() <= transaction.index) mKept.resize(transaction.index + 1, false);
    mKept[transaction.index] = keep;
    return keep;
}

// One kept transaction is enough to keep the whole frame.
bool PacketFilter::Keep(const trf::RfFrame& frame) const {
    if (!mPackets) return true;
    for (U64 index : frame.transactions)
        if (index < mKept.size() && mKept[index]) return true;
    return false;
}

} // namespace vornak
