#include "host/session/Conversation.h"

#include <optional>
#include <vector>

#include "host/io/Errors.h"
#include "host/io/OutputFile.h"
#include "host/io/Text.h"

namespace vornak {

namespace {

// The fields by their snake_case keys, which stay as they are when a label's
// wording changes.
nlohmann::ordered_json Fields(const std::vector<rf::Field>& fields) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const rf::Field& field : fields) {
        // A key given twice keeps every value, in order.
        std::string key = field.key;
        for (int n = 2; object.contains(key); ++n)
            key = field.key + "_" + std::to_string(n);
        object[key] = field.value;
    }
    return object;
}

nlohmann::ordered_json OrNull(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

double TimeBase::Duration(U64 samples) const {
    return static_cast<double>(samples) / static_cast<double>(rate);
}

double TimeBase::Seconds(U64 sample) const {
    const double difference =
        sample >= trigger ? static_cast<double>(sample - trigger) : -static_cast<double>(trigger - sample);
    return difference / static_cast<double>(rate);
}

TimeBase TimeBaseOf(sdkhost::AnalyzerHost& host) {
    Analyzer& analyzer = host.GetAnalyzer();
    TimeBase time;
    time.trigger = analyzer.GetTriggerSample();
    time.rate = analyzer.GetSampleRate() == 0 ? 1 : analyzer.GetSampleRate();
    return time;
}

std::vector<U64> RisingEdges(const sdkhost::CaptureLine& line) {
    std::vector<U64> edges;
    bool high = line.initial == BIT_HIGH;
    for (U64 sample : line.transitions) {
        if (!high) edges.push_back(sample);
        high = !high;
    }
    return edges;
}

U64 WalkConversation(AnalyzerResults& results,
                     const std::function<void(const trf::Transaction&)>& onTransaction,
                     const std::function<void(const trf::RfFrame&)>& onFrame, const StopToken& stop,
                     const ConversationInputs& inputs, diag::Checker* checker) {
    trf::TransactionReader reader(results);
    // With a checker, its chip model makes the frames, told the same.
    trf::ChipModel own;
    if (checker != nullptr)
        checker->SetSampleRate(inputs.sampleRate);
    else
        own.SetSampleRate(inputs.sampleRate);
    if (inputs.seed.isoControl && checker == nullptr) own.Assume(*inputs.seed.isoControl);
    auto edge = inputs.irqEdges.begin();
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
        if (onTransaction) onTransaction(transaction);
        // The model takes each edge before the transactions after it.
        for (; edge != inputs.irqEdges.end() && *edge <= transaction.startSample; ++edge)
            checker != nullptr ? checker->IrqEdge(*edge) : own.IrqEdge(*edge);
        if (checker != nullptr)
            checker->Apply(transaction, frames);
        else if (onFrame)
            own.Apply(transaction, frames);
        deliver();
    }
    if (checker != nullptr)
        checker->Finish(frames);
    else if (onFrame)
        own.Finish(frames);
    deliver();
    return reader.FramesRead();
}

nlohmann::ordered_json TransactionJson(const trf::Transaction& t, const TimeBase& time) {
    nlohmann::ordered_json j;
    j["index"] = t.index;
    j["packet"] = t.packet ? nlohmann::ordered_json(*t.packet) : nlohmann::ordered_json(nullptr);
    j["first_frame"] = t.firstFrame;
    j["last_frame"] = t.lastFrame;
    j["start"] = t.startSample;
    j["end"] = t.endSample;
    j["time"] = time.Seconds(t.startSample);
    j["kind"] = trf::KindName(t.kind);
    switch (t.kind) {
    case trf::TransactionKind::Command:
        j["command"] = t.code;
        j["name"] = t.name;
        break;
    case trf::TransactionKind::Read:
    case trf::TransactionKind::ReadContinuous:
    case trf::TransactionKind::Write:
    case trf::TransactionKind::WriteContinuous:
        j["register"] = t.code;
        j["name"] = t.name;
        break;
    case trf::TransactionKind::ErrorFrame:
        j["error"] = t.name;
        break;
    }
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (const trf::DataByte& byte : t.data) {
        nlohmann::ordered_json d;
        d["register"] = byte.reg;
        d["value"] = byte.value;
        d["hex"] = Hex(byte.value);
        d["fields"] = byte.Fields();
        data.push_back(std::move(d));
    }
    j["data"] = std::move(data);
    j["summary"] = t.summary;
    return j;
}

nlohmann::ordered_json RfFrameJson(const trf::RfFrame& frame, const TimeBase& time) {
    nlohmann::ordered_json j;
    j["index"] = frame.index;
    j["kind"] = trf::RfFrameKindName(frame.kind);
    j["dir"] = DirectionName(frame.direction);
    j["role"] = rf::RoleName(frame.role);
    j["protocol"] = rf::ProtocolName(frame.protocol);
    j["start"] = frame.startSample;
    j["end"] = frame.endSample;
    j["time"] = time.Seconds(frame.startSample);
    j["end_time"] = time.Seconds(frame.endSample);
    j["bytes"] = rf::HexBytes(frame.bytes);
    j["bits"] = frame.lastBits;
    j["crc"] = rf::CrcStatusName(frame.crc);
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    for (trf::RfError error : frame.errors)
        errors.push_back(trf::RfErrorName(error));
    j["errors"] = std::move(errors);
    j["summary"] = frame.summary;
    j["command"] = frame.command;
    j["response_to"] =
        frame.responseTo ? nlohmann::ordered_json(*frame.responseTo) : nlohmann::ordered_json(nullptr);
    j["delay"] =
        OrNull(frame.delay ? std::optional<double>(time.Duration(frame.delay->samples)) : std::nullopt);
    j["delay_source"] = frame.delay ? nlohmann::ordered_json(frame.delay->measured ? "irq" : "spi")
                                    : nlohmann::ordered_json(nullptr);
    j["irq_latency"] =
        OrNull(frame.irqLatency ? std::optional<double>(time.Duration(*frame.irqLatency)) : std::nullopt);
    j["fields"] = Fields(frame.fields);
    j["tag"] = frame.tag ? nlohmann::ordered_json{{"uid", frame.tag->uid}, {"type", frame.tag->type}}
                         : nlohmann::ordered_json(nullptr);
    j["transactions"] = frame.transactions;
    return j;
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
    if (mKept.size() <= transaction.index) mKept.resize(transaction.index + 1, false);
    mKept[transaction.index] = keep;
    return keep;
}

bool PacketFilter::Keep(const trf::RfFrame& frame) const {
    if (!mPackets) return true;
    for (U64 index : frame.transactions)
        if (index < mKept.size() && mKept[index]) return true;
    return false;
}

} // namespace vornak
