#include "host/session/Conversation.h"

#include <optional>
#include <vector>

#include "host/io/Errors.h"
#include "host/io/OutputFile.h"
#include "host/io/Text.h"

namespace vornak {

namespace {

// Lines go to the file in blocks; a line per transaction is small.
constexpr std::size_t kBlock = 1 << 16;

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

class JsonLines {
  public:
    explicit JsonLines(OutputFile& out) : mOut(out) {}
    void Line(const nlohmann::ordered_json& value) {
        // Texts from the capture are not promised to be UTF-8; replace rather than fail.
        mText += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        mText += '\n';
        if (mText.size() >= kBlock) Flush();
    }
    void Flush() {
        mOut.Write(mText);
        mText.clear();
    }

  private:
    OutputFile& mOut;
    std::string mText;
};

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
                     const std::function<void(const trf::RfFrame&)>& onFrame, const StopToken& stop,
                     const ModelSeed& seed, diag::Checker* checker) {
    trf::TransactionReader reader(results);
    trf::ChipModel model;
    if (seed.isoControl && !checker) model.Assume(*seed.isoControl);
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
        if (checker)
            checker->Apply(transaction, frames);
        else if (onFrame)
            model.Apply(transaction, frames);
        deliver();
    }
    if (checker)
        checker->Finish(frames);
    else if (onFrame)
        model.Finish(frames);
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
    const bool keep = !mPackets || (transaction.packet && mPackets->Holds(*transaction.packet));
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

U64 WriteConversation(sdkhost::AnalyzerHost& host, OutputFile* transactionsOut, OutputFile* rfOut,
                      const std::optional<PacketRange>& packets, const StopToken& stop,
                      const ModelSeed& seed) {
    AnalyzerResults* results = host.GetResults();
    if (results == nullptr || (transactionsOut == nullptr && rfOut == nullptr)) return 0;
    const TimeBase time = TimeBaseOf(host);
    std::optional<JsonLines> transactions;
    std::optional<JsonLines> frames;
    if (transactionsOut != nullptr) transactions.emplace(*transactionsOut);
    if (rfOut != nullptr) frames.emplace(*rfOut);
    PacketFilter filter(packets);
    const std::function<void(const trf::Transaction&)> onTransaction = [&](const trf::Transaction& t) {
        if (filter.Keep(t) && transactions) transactions->Line(TransactionJson(t, time));
    };
    std::function<void(const trf::RfFrame&)> onFrame;
    if (frames)
        onFrame = [&](const trf::RfFrame& f) {
            if (filter.Keep(f)) frames->Line(RfFrameJson(f, time));
        };
    const U64 walked = WalkConversation(*results, onTransaction, onFrame, stop, seed);
    if (transactions) transactions->Flush();
    if (frames) frames->Flush();
    return walked;
}

} // namespace vornak
