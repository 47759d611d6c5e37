/*
 * Builds each JSON object by appending to the caller's string, with no tree of values in between,
 * so the order of the calls is the order of the keys. The helpers put a comma before their key;
 * the first key of an object is therefore written out by hand, and everything after it goes
 * through Key, Number or Text. A transaction's line comes in two halves because only the index
 * depends on earlier transactions: ConversationWriter makes the rest on pool threads and sets the
 * start before it when the stretches are joined.
 */
#include "host/session/ConversationLines.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "host/io/Text.h"
#include "host/session/JsonText.h"

namespace vornak {

namespace {

// `,"key":`, the keys being plain ASCII literals (their length known here:
// a line has twenty of them).
template <std::size_t N> void Key(std::string& out, const char (&key)[N]) {
    // The comma is unconditional, so this can't write an object's first key. N counts the
    // literal's closing zero: "end" has N = 4, and three characters are appended.
    out += ",\"";
    out.append(key, N - 1);
    out += "\":";
}

template <std::size_t N> void Number(std::string& out, const char (&key)[N], U64 value) {
    Key(out, key);
    AppendJsonNumber(out, value);
}

template <std::size_t N> void Text(std::string& out, const char (&key)[N], std::string_view value) {
    Key(out, key);
    AppendJsonString(out, value);
}

// The samples a transaction or a frame spans, and its start in seconds.
void Span(std::string& out, U64 start, U64 end, const TimeBase& time) {
    Number(out, "start", start);
    Number(out, "end", end);
    Key(out, "time");
    AppendJsonDouble(out, time.Seconds(start));
}

// Writes the value alone, so its key must already be in the text. An absent value becomes null and
// the key stays on the line.
void NumberOrNull(std::string& out, const std::optional<U64>& value) {
    if (value)
        AppendJsonNumber(out, *value);
    else
        out += "null";
}

// A length of time, so it is converted with Duration, which takes no account of the trigger,
// unlike Seconds.
void SecondsOrNull(std::string& out, const std::optional<U64>& samples, const TimeBase& time) {
    if (samples)
        AppendJsonDouble(out, time.Duration(*samples));
    else
        out += "null";
}

void DataBytes(std::string& out, const std::vector<trf::DataByte>& data) {
    out += '[';
    for (const trf::DataByte& byte : data) {
        // The first element is told by its address, which works only while the loop takes the
        // bytes by reference.
        if (&byte != data.data()) out += ',';
        out += "{\"register\":";
        AppendJsonSigned(out, byte.reg);
        Number(out, "value", byte.value);
        Text(out, "hex", Hex(byte.value));
        Key(out, "fields");
        out += '[';
        const std::vector<std::string> fields = byte.Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out += ',';
            AppendJsonString(out, fields[i]);
        }
        out += "]}";
    }
    out += ']';
}

// The fields by their snake_case keys, which stay as they are when a label's
// wording changes; a key given twice keeps every value, in order.
void Fields(std::string& out, const std::vector<rf::Field>& fields) {
    std::vector<std::string> keys;
    keys.reserve(fields.size());
    out += '{';
    for (const rf::Field& field : fields) {
        std::string key = field.key;
        // The suffix is added to the field's own key, not to the last try, and counts up until the
        // name is free: keys a, a_2, a come out as a, a_2, a_3.
        for (int n = 2; std::find(keys.begin(), keys.end(), key) != keys.end(); ++n)
            key = field.key + "_" + std::to_string(n);
        if (!keys.empty()) out += ',';
        AppendJsonString(out, key);
        out += ':';
        AppendJsonString(out, field.value);
        // Moved only once the key has been written; until the first push the empty list also tells
        // that no comma is due.
        keys.push_back(std::move(key));
    }
    out += '}';
}

} // namespace

// Leaves the object open: AppendTransactionLineRest must follow, as it begins with a comma and
// closes the brace.
void AppendTransactionLineStart(std::string& out, U64 index) {
    out += "{\"index\":";
    AppendJsonNumber(out, index);
}

void AppendTransactionLineRest(std::string& out, const trf::Transaction& t, const TimeBase& time) {
    Key(out, "packet");
    NumberOrNull(out, t.packet);
    Number(out, "first_frame", t.firstFrame);
    Number(out, "last_frame", t.lastFrame);
    Span(out, t.startSample, t.endSample, time);
    Text(out, "kind", trf::KindName(t.kind));
    // The keys here depend on the kind: a register or command code with its name, or an error,
    // whose text is also held in the name. A kind without a case adds none.
    switch (t.kind) {
    case trf::TransactionKind::Command:
    case trf::TransactionKind::Read:
    case trf::TransactionKind::ReadContinuous:
    case trf::TransactionKind::Write:
    case trf::TransactionKind::WriteContinuous:
        if (t.kind == trf::TransactionKind::Command)
            Key(out, "command");
        else
            Key(out, "register");
        AppendJsonSigned(out, t.code);
        Text(out, "name", t.name);
        break;
    case trf::TransactionKind::ErrorFrame:
        Text(out, "error", t.name);
        break;
    }
    Key(out, "data");
    DataBytes(out, t.data);
    Text(out, "summary", t.summary);
    out += '}';
}

void AppendTransactionLine(std::string& out, const trf::Transaction& t, const TimeBase& time) {
    AppendTransactionLineStart(out, t.index);
    AppendTransactionLineRest(out, t, time);
}

void AppendRfFrameLine(std::string& out, const trf::RfFrame& frame, const TimeBase& time) {
    out += "{\"index\":";
    AppendJsonNumber(out, frame.index);
    Text(out, "kind", trf::RfFrameKindName(frame.kind));
    Text(out, "dir", DirectionName(frame.direction));
    Text(out, "role", rf::RoleName(frame.role));
    Text(out, "protocol", rf::ProtocolName(frame.protocol));
    Span(out, frame.startSample, frame.endSample, time);
    // Span gives seconds for the start only, so the end's are added here.
    Key(out, "end_time");
    AppendJsonDouble(out, time.Seconds(frame.endSample));
    Text(out, "bytes", rf::HexBytes(frame.bytes));
    Number(out, "bits", frame.lastBits);
    Text(out, "crc", rf::CrcStatusName(frame.crc));
    Key(out, "errors");
    out += '[';
    for (std::size_t i = 0; i < frame.errors.size(); ++i) {
        if (i > 0) out += ',';
        AppendJsonString(out, trf::RfErrorName(frame.errors[i]));
    }
    out += ']';
    Text(out, "summary", frame.summary);
    Text(out, "command", frame.command);
    Key(out, "response_to");
    NumberOrNull(out, frame.responseTo);
    Key(out, "delay");
    // Both arms are spelled as optionals because a plain number and nullopt have no common type.
    SecondsOrNull(out, frame.delay ? std::optional<U64>(frame.delay->samples) : std::nullopt, time);
    Key(out, "delay_source");
    // Null exactly when the delay is null, so the two keys agree.
    if (frame.delay)
        AppendJsonString(out, frame.delay->measured ? "irq" : "spi");
    else
        out += "null";
    Key(out, "irq_latency");
    SecondsOrNull(out, frame.irqLatency, time);
    Key(out, "fields");
    Fields(out, frame.fields);
    Key(out, "tag");
    if (frame.tag) {
        // Opened by hand, since Key would put a comma straight after the brace.
        out += "{\"uid\":";
        AppendJsonString(out, frame.tag->uid);
        Text(out, "type", frame.tag->type);
        out += '}';
    } else {
        out += "null";
    }
    Key(out, "transactions");
    out += '[';
    for (std::size_t i = 0; i < frame.transactions.size(); ++i) {
        if (i > 0) out += ',';
        AppendJsonNumber(out, frame.transactions[i]);
    }
    out += "]}";
}

} // namespace vornak
