#include "host/session/Conversation.h"

#include <optional>
#include <vector>

#include "host/io/Errors.h"
#include "host/io/LineBuffer.h"
#include "host/io/OutputFile.h"
#include "host/io/Text.h"
#include "host/session/RfText.h"

namespace vornak {

namespace {

nlohmann::ordered_json Fields(const std::vector<rf::Field>& fields) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const rf::Field& field : fields) {
        // A key given twice keeps every value, in order.
        std::string key = field.name;
        for (int n = 2; object.contains(key); ++n)
            key = field.name + " " + std::to_string(n);
        object[key] = field.value;
    }
    return object;
}

// JSON Lines: texts from the capture are not promised to be UTF-8, and are
// replaced rather than failed on.
void JsonLine(LineBuffer& lines, const nlohmann::ordered_json& value) {
    lines.Text() += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    lines.EndLine();
}

} // namespace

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

U64 WalkConversation(AnalyzerResults& results,
                     const std::function<void(const trf::Transaction&)>& onTransaction,
                     const std::function<void(const trf::RfFrame&)>& onFrame, const StopToken& stop) {
    trf::TransactionReader reader(results);
    trf::ChipModel model;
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
        if (onFrame) model.Apply(transaction, frames);
        deliver();
    }
    if (onFrame) model.Finish(frames);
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
        d["fields"] = byte.fields;
        data.push_back(std::move(d));
    }
    j["data"] = std::move(data);
    j["summary"] = t.summary;
    return j;
}

nlohmann::ordered_json RfFrameJson(const trf::RfFrame& frame, const TimeBase& time) {
    nlohmann::ordered_json j;
    j["dir"] = frame.direction == rf::Direction::Tx ? "tx" : "rx";
    j["protocol"] = rf::ProtocolName(frame.protocol);
    j["start"] = frame.startSample;
    j["end"] = frame.endSample;
    j["time"] = time.Seconds(frame.startSample);
    j["bytes"] = rf::HexBytes(frame.bytes);
    j["bits"] = frame.lastBits;
    j["crc"] = rf::CrcStatusName(frame.crc);
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    for (trf::RfError error : frame.errors)
        errors.push_back(trf::RfErrorName(error));
    j["errors"] = std::move(errors);
    j["summary"] = frame.summary;
    j["fields"] = Fields(frame.fields);
    j["transactions"] = frame.transactions;
    return j;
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

U64 WriteConversation(sdkhost::AnalyzerHost& host, const ConversationOutputs& outputs,
                      const std::optional<PacketRange>& packets, const StopToken& stop) {
    AnalyzerResults* results = host.GetResults();
    if (results == nullptr) return 0;
    const TimeBase time = TimeBaseOf(host);
    std::optional<LineBuffer> transactions, frames, text;
    if (outputs.transactions != nullptr) transactions.emplace(*outputs.transactions);
    if (outputs.rf != nullptr) frames.emplace(*outputs.rf);
    if (outputs.rfText != nullptr) text.emplace(*outputs.rfText);
    PacketFilter filter(packets);
    U64 shown = 0;
    const std::function<void(const trf::Transaction&)> onTransaction = [&](const trf::Transaction& t) {
        if (filter.Keep(t) && transactions) JsonLine(*transactions, TransactionJson(t, time));
    };
    std::function<void(const trf::RfFrame&)> onFrame;
    if (frames || text)
        onFrame = [&](const trf::RfFrame& f) {
            if (!filter.Keep(f)) return;
            if (frames) JsonLine(*frames, RfFrameJson(f, time));
            if (text) text->Append(RfFrameText(f, time));
            ++shown;
        };
    const U64 walked = WalkConversation(*results, onTransaction, onFrame, stop);
    if (text && shown == 0) text->Append(kNoRfFrames);
    for (std::optional<LineBuffer>* lines : {&transactions, &frames, &text})
        if (*lines) (*lines)->Flush();
    return walked;
}

} // namespace vornak
