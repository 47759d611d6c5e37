// The conversation's JSON Lines, put together by hand for speed, against
// nlohmann's dump of the objects the lines stand for (as the host once made
// them): every kind of transaction, frames with every optional part there
// and missing, keys given twice, times before and after the trigger, and
// texts that are not plain ASCII.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/io/Text.h"
#include "host/session/ConversationLines.h"

namespace {

using nlohmann::ordered_json;

// Builds the expected line for a transaction or frame as an nlohmann object, dumps it, and
// compares it byte for byte with what the Append functions write. Transactions() and Frames()
// supply the samples, and the tests run them under each time base in kTimes. TransactionObject and
// FrameObject are thus the written-out form of the line format: a key added, renamed or moved in
// the host's writer has to change here in the same way. Both sides share the helpers for names,
// hex and seconds, so the tests check the lines' layout and escaping, not those helpers.
std::string Dumped(const ordered_json& line) {
    // -1 keeps the dump on one line and false leaves non-ASCII characters unescaped. With
    // `replace`, bytes that are not UTF-8 become U+FFFD; the default would throw on the samples
    // holding \xe9 and \xff.
    return line.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// A default ordered_json is null, so a missing value keeps its key and reads null.
ordered_json OrNull(const std::optional<double>& value) {
    return value ? ordered_json(*value) : ordered_json();
}

// ordered_json keeps keys in the order they are first assigned, so the order of these statements
// is the order in the line.
ordered_json TransactionObject(const trf::Transaction& t, const vornak::TimeBase& time) {
    ordered_json j;
    j["index"] = t.index;
    j["packet"] = t.packet ? ordered_json(*t.packet) : ordered_json();
    j["first_frame"] = t.firstFrame;
    j["last_frame"] = t.lastFrame;
    j["start"] = t.startSample;
    j["end"] = t.endSample;
    j["time"] = time.Seconds(t.startSample);
    j["kind"] = trf::KindName(t.kind);
    // An error frame has neither a code nor a "name" key; its name goes under "error". Of the
    // other kinds only Command calls its code "command", so a Read of 0x01 gives "register":1.
    if (t.kind == trf::TransactionKind::ErrorFrame) {
        j["error"] = t.name;
    } else {
        j[t.kind == trf::TransactionKind::Command ? "command" : "register"] = t.code;
        j["name"] = t.name;
    }
    // Made an array at once, because a default value would dump as null, not [], for a transaction
    // without data.
    ordered_json data = ordered_json::array();
    for (const trf::DataByte& byte : t.data)
        data.push_back({{"register", byte.reg},
                        {"value", byte.value},
                        {"hex", vornak::Hex(byte.value)},
                        {"fields", byte.Fields()}});
    j["data"] = data;
    j["summary"] = t.summary;
    return j;
}

ordered_json FrameObject(const trf::RfFrame& frame, const vornak::TimeBase& time) {
    ordered_json j;
    j["index"] = frame.index;
    j["kind"] = trf::RfFrameKindName(frame.kind);
    j["dir"] = vornak::DirectionName(frame.direction);
    j["role"] = rf::RoleName(frame.role);
    j["protocol"] = rf::ProtocolName(frame.protocol);
    j["start"] = frame.startSample;
    j["end"] = frame.endSample;
    j["time"] = time.Seconds(frame.startSample);
    j["end_time"] = time.Seconds(frame.endSample);
    j["bytes"] = rf::HexBytes(frame.bytes);
    j["bits"] = frame.lastBits;
    j["crc"] = rf::CrcStatusName(frame.crc);
    ordered_json errors = ordered_json::array();
    for (trf::RfError error : frame.errors)
        errors.push_back(trf::RfErrorName(error));
    j["errors"] = errors;
    j["summary"] = frame.summary;
    j["command"] = frame.command;
    j["response_to"] = frame.responseTo ? ordered_json(*frame.responseTo) : ordered_json();
    // The delay is written in seconds, not samples. A delay of 0 samples is still a delay: only a
    // frame without one gives null here and in "delay_source".
    j["delay"] =
        OrNull(frame.delay ? std::optional<double>(time.Duration(frame.delay->samples)) : std::nullopt);
    j["delay_source"] = frame.delay ? ordered_json(frame.delay->measured ? "irq" : "spi") : ordered_json();
    j["irq_latency"] =
        OrNull(frame.irqLatency ? std::optional<double>(time.Duration(*frame.irqLatency)) : std::nullopt);
    // An empty object from the start, so that a frame without fields gives {} and not null.
    ordered_json fields = ordered_json::object();
    for (const rf::Field& field : frame.fields) {
        std::string key = field.key;
        // A key already taken gets the first free number, counted from 2 and added to the field's
        // own key. The full frame's uid, uid, uid_2, uid become uid, uid_2, uid_2_2, uid_3;
        // without this a later value would overwrite an earlier one.
        for (int n = 2; fields.contains(key); ++n)
            key = field.key + "_" + std::to_string(n);
        fields[key] = field.value;
    }
    j["fields"] = fields;
    j["tag"] = frame.tag ? ordered_json{{"uid", frame.tag->uid}, {"type", frame.tag->type}} : ordered_json();
    j["transactions"] = frame.transactions;
    return j;
}

// The last row's first number is 2^63 - 1: the sample frames start far below it, and one ends far
// above it, at 2^64 - 2.
const vornak::TimeBase kTimes[] = {{0, 24000000}, {5000, 3000000}, {~U64{0} / 2, 1}};

trf::DataByte Byte(S32 reg, U32 value) {
    trf::DataByte byte;
    byte.reg = reg;
    byte.value = value;
    return byte;
}

std::vector<trf::Transaction> Transactions() {
    std::vector<trf::Transaction> all;
    // Numbers follow from how many transactions are already in the list. The second one (size 1,
    // three data bytes) gets index 977, packet 31, frames 10 to 13 and samples 123457 to 123547.
    // Sizes 0, 3 and 6 leave the packet out, so inserting a row shifts the values of those after
    // it.
    const auto add = [&all](trf::TransactionKind kind, S32 code, std::string name, std::string summary,
                            std::vector<trf::DataByte> data) {
        trf::Transaction t;
        t.index = all.size() * 977;
        if (all.size() % 3 != 0) t.packet = all.size() * 31;
        t.firstFrame = all.size() * 10;
        t.lastFrame = t.firstFrame + data.size();
        t.startSample = all.size() * 123457;
        t.endSample = t.startSample + 90;
        t.kind = kind;
        t.code = code;
        t.name = std::move(name);
        t.summary = std::move(summary);
        t.data = std::move(data);
        all.push_back(std::move(t));
    };
    using K = trf::TransactionKind;
    add(K::Command, 0x0F, "Reset", "Command( 0x0F /*Reset*/ )", {});
    add(K::WriteContinuous, 0x1D, "TX length byte1", "WriteCont( 0x1D /*TX length byte1*/, [00 60 5E] )",
        {Byte(0x1D, 0x00), Byte(0x1E, 0x60), Byte(0x1F, 0x5E)});
    add(K::Read, 0x01, "ISO Control", "Read( 0x01 /*ISO Control*/ ) => [02]", {Byte(0x01, 0x02)});
    add(K::ReadContinuous, 0x0C, "IRQ status", "ReadCont( 0x0C /*IRQ status*/ ) => [80 3E]",
        {Byte(0x0C, 0x80), Byte(0x0D, 0x3E)});
    add(K::Write, 0x00, "Chip Status Control", "Write( 0x00 /*Chip Status Control*/, [21] )",
        {Byte(0x00, 0x21)});
    // Quotes, tab and line feed must be escaped, the lone \xe9 replaced, and \x7f copied as it is.
    // The code -1 does not reach the line, as error frames have none.
    add(K::ErrorFrame, -1, "Error: \"quoted\", tab\there, \xe9", "Error: a\nb \x7f", {});
    add(K::Command, 0x1F, "??", "Ü \\ ✓", {});
    return all;
}

std::vector<trf::RfFrame> Frames() {
    std::vector<trf::RfFrame> all;
    trf::RfFrame plain;
    plain.bytes = {0x26, 0x01, 0x00};
    plain.summary = "Inventory (1 slot)";
    plain.command = "Inventory";
    plain.transactions = {10, 11};
    plain.fields.emplace_back("flags", "flags", "0x26 (high data rate, inventory)");
    all.push_back(plain);

    // Copied from `plain`, so bytes, summary, command and transactions stay the same while the
    // optional parts are filled in.
    trf::RfFrame full = plain;
    full.index = 7;
    full.kind = trf::RfFrameKind::Event;
    full.direction = rf::Direction::Rx;
    full.role = rf::Role::Tag;
    full.protocol = rf::Protocol::Felica;
    full.startSample = 100;
    // 2^64 - 2 does not fit a signed 64-bit number, so a writer that went through one would print
    // it negative.
    full.endSample = ~U64{0} - 1;
    full.lastBits = 3;
    full.crc = rf::CrcStatus::Bad;
    full.errors = {trf::RfError::Crc,       trf::RfError::Parity,     trf::RfError::Framing,
                   trf::RfError::Collision, trf::RfError::NoResponse, trf::RfError::Length,
                   trf::RfError::Late};
    full.responseTo = 6;
    full.delay = trf::RfDelay{2401, true};
    full.irqLatency = 17;
    full.tag = rf::TagSeen{"04 A2 3B 1C", "NXP \"NTAG\" 215 \xff"};
    // A key given twice, and once more as the second's renamed key.
    full.fields = {{"uid", "uid", "a"},
                   {"uid", "uid", "b"},
                   {"uid_2", "uid 2", "c"},
                   {"uid", "uid", "d"},
                   {"note", "note", "µs \"here\"\n"}};
    all.push_back(full);

    // Starts from a default frame, not from `plain`, so the lists and optional parts not set here
    // show their empty forms. Its delay of 0, not measured, covers "spi" where the full frame
    // covers "irq".
    trf::RfFrame bare;
    bare.index = 8;
    bare.lastBits = 0;
    bare.crc = rf::CrcStatus::None;
    bare.delay = trf::RfDelay{0, false};
    bare.summary = "nothing read from the FIFO";
    all.push_back(bare);
    // Runs through the protocol names with the two CRC states that `full` (Bad) and `bare` (None)
    // do not set.
    for (rf::Protocol protocol : rf::AllProtocols())
        for (rf::CrcStatus crc : {rf::CrcStatus::Chip, rf::CrcStatus::Ok}) {
            trf::RfFrame f = plain;
            f.protocol = protocol;
            f.crc = crc;
            all.push_back(f);
        }
    return all;
}

TEST(ConversationLines, TransactionLinesAreNlohmannsDump) {
    for (const vornak::TimeBase& time : kTimes)
        for (const trf::Transaction& t : Transactions()) {
            SCOPED_TRACE(t.summary);
            // The Append functions add to the string they are given, so each sample needs a fresh
            // one.
            std::string line;
            vornak::AppendTransactionLine(line, t, time);
            EXPECT_EQ(line, Dumped(TransactionObject(t, time)));
            // The start and the rest made apart join into the same line.
            std::string start, rest;
            vornak::AppendTransactionLineStart(start, t.index);
            vornak::AppendTransactionLineRest(rest, t, time);
            EXPECT_EQ(start + rest, line);
        }
}

TEST(ConversationLines, FrameLinesAreNlohmannsDump) {
    for (const vornak::TimeBase& time : kTimes)
        for (const trf::RfFrame& frame : Frames()) {
            SCOPED_TRACE(frame.summary);
            std::string line;
            vornak::AppendRfFrameLine(line, frame, time);
            EXPECT_EQ(line, Dumped(FrameObject(frame, time)));
            // Tells a line that is not JSON at all from one that merely differs from the expected
            // text.
            EXPECT_TRUE(ordered_json::accept(line)) << line;
        }
}

} // namespace
