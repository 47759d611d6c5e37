// The RF conversation through the built command: `vornak rf` as text,
// `decode --rf` and `--transactions` as JSON Lines, beside the transcript,
// which stays as it was.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "CliFixture.h"
#include "host/capture/VcdWriter.h"
#include "support/TrfTraffic.h"

namespace clitest {
namespace {

// Named from the source directory because the command runs in Work(), where a path relative to the
// project would not lead to the example.
const std::string kInventory = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso15693-inventory.sr";

// Each line must be a complete JSON value: parse throws on a malformed or blank line, which fails
// the calling test. The newline ending the last line adds no entry, and empty text gives an empty
// list.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST_F(Cli, RfShowsTheInventoryAndTheTagsUid) {
    const Outcome o = Run({"rf", kInventory});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("\u2192    ISO15693   26 01 00"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Inventory (1 slot)"), std::string::npos) << o.out;
    // The UID travels lowest byte first, after two leading bytes, so 6D A7 ... 07 E0 here becomes
    // E0 07 ... A7 6D in the decoded field checked next.
    EXPECT_NE(o.out.find("\u2190    ISO15693   00 00 6D A7 39 58 11 02 07 E0"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("uid: E0 07 02 11 58 39 A7 6D"), std::string::npos) << o.out;
}

TEST_F(Cli, RfAndTransactionsAsJsonLinesBesideAnUnchangedTranscript) {
    const Outcome o =
        Run({"decode", kInventory, "--rf", "rf.jsonl", "--transactions", "t.jsonl", "--export", "e.txt"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    // The same golden file that a plain decode of this capture must match, so asking for the JSON
    // outputs may not alter a byte of the transcript.
    EXPECT_EQ(ReadFile(InWork("e.txt")), ReadFile(std::string(VORNAK_SOURCE_DIR) +
                                                  "/tests/golden/results/example-iso15693-inventory.txt"));

    const std::vector<nlohmann::json> frames = JsonLines(ReadFile(InWork("rf.jsonl")));
    // Fatal on a mismatch, since frames[0] and frames[1] are indexed below without another check.
    ASSERT_EQ(frames.size(), 2u);
    for (const nlohmann::json& f : frames) {
        // at() throws when a key is missing, whereas operator[] on a const object requires the key
        // to exist.
        for (const char* key : {"dir", "protocol", "bytes", "crc", "summary"})
            EXPECT_TRUE(f.at(key).is_string()) << key;
        // The parser keeps a non-negative integer as unsigned, so a negative count, or one written
        // as 2.0, fails here.
        for (const char* key : {"start", "end", "bits"})
            EXPECT_TRUE(f.at(key).is_number_unsigned()) << key;
        EXPECT_TRUE(f.at("time").is_number_float());
        EXPECT_TRUE(f.at("errors").is_array());
        EXPECT_TRUE(f.at("fields").is_object());
    }
    EXPECT_EQ(frames[0]["dir"], "tx");
    EXPECT_EQ(frames[0]["bytes"], "26 01 00");
    EXPECT_EQ(frames[1]["dir"], "rx");
    // Eight bytes of two digits with seven spaces between them make 23 characters; whatever the
    // field says after the UID is not compared.
    EXPECT_EQ(frames[1]["fields"]["uid"].get<std::string>().substr(0, 23), "E0 07 02 11 58 39 A7 6D");
    // Exact time: the transmit command's first sample at 24 MHz, trigger 0.
    EXPECT_DOUBLE_EQ(frames[0]["time"].get<double>(), frames[0]["start"].get<double>() / 24e6);

    const std::vector<nlohmann::json> transactions = JsonLines(ReadFile(InWork("t.jsonl")));
    ASSERT_EQ(transactions.size(), 19u); // one per transcript line
    const nlohmann::json& burst = transactions[11];
    EXPECT_EQ(burst["kind"], "write_continuous");
    EXPECT_EQ(burst["register"], 0x1D);
    EXPECT_EQ(burst["packet"], 9);
    EXPECT_EQ(burst["data"].size(), 5u);
    // The burst starts at register 0x1D, so its second byte belongs to the length. The 03 agrees
    // with the three-byte frame 26 01 00: two length bytes and three frame bytes make the five
    // counted above.
    EXPECT_EQ(burst["data"][1]["fields"][1], "Low Nibble of Complete Bytes: 03");
    // These are positions in the transactions output, not packet numbers: 11 is the burst checked
    // above, whose packet is 9.
    EXPECT_EQ(frames[0]["transactions"], nlohmann::json::array({10, 11}));
}

TEST_F(Cli, ConversationOutputsAreRefusedWhereTheyWouldClash) {
    // Three kinds of clash: two outputs on standard output, two outputs in one file, and an output
    // naming the input. The refusal must come before an output is opened, because the last two
    // rows name the bundled capture itself.
    const std::vector<std::vector<std::string>> cases = {
        {"decode", kInventory, "--rf", "-", "--transactions", "-"},
        {"decode", kInventory, "--rf", "x.jsonl", "--export", "x.jsonl"},
        {"decode", kInventory, "--transactions", "x.jsonl", "--frames", "x.jsonl"},
        {"decode", kInventory, "--rf", kInventory},
        {"rf", kInventory, "-o", kInventory},
    };
    for (const auto& args : cases) {
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 2) << args[2] << " " << args[3] << ": " << o.err;
        EXPECT_EQ(o.out, "");
    }
}

const std::string kReqa = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso14443a-reqa.sr";

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The trace's options: what each shows and what it leaves out.
TEST_F(Cli, RfTraceOptionsShowAndFilter) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> present, absent;
    };
    // The unit rows show one instant: 2203.5 us at the 13.56 MHz carrier is 29879.46 cycles, shown
    // as 29879, and 128 cycles to an etu give 233.43. A filter that matches no frame still
    // succeeds and prints the column heading. Without --color there are no escape codes, as the
    // output goes to a file.
    const Case cases[] = {
        {{"rf", kInventory},
         {"      start (s)", "    0.002203500", "crc: chip", "summary: 2 frames (ISO15693 2)"},
         {}},
        {{"rf", kInventory, "--units", "us"},
         {"     start (us)", "       2203.500", "\u2264649.500"},
         {"0.002203500"}},
        {{"rf", kInventory, "--units", "fc"}, {"     start (fc)", "          29879"}, {}},
        {{"rf", kInventory, "--units", "etu"}, {"    start (etu)", "         233.43"}, {}},
        {{"rf", kInventory, "--brief"}, {"Inventory (1 slot)"}, {"crc: chip", "flags: 0x26"}},
        {{"rf", kInventory, "--dir", "rx"}, {"Inventory response"}, {"\u2192"}},
        {{"rf", kInventory, "--protocol", "iso14443a,felica"}, {"start (s)"}, {"Inventory", "summary"}},
        {{"rf", kInventory, "--protocol", "ISO15693"}, {"Inventory (1 slot)"}, {}},
        {{"rf", kInventory, "--errors"}, {"start (s)"}, {"Inventory"}},
        {{"rf", kInventory, "--color", "always"}, {"\x1b[32m\u2192\x1b[0m"}, {}},
        {{"rf", kInventory},
         {"tag: Texas Instruments Tag-it HF-I Plus inlay, UID E0 07 02 11 58 39 A7 6D"},
         {"\x1b["}},
        {{"rf", kReqa}, {"26 (7 bits)", "ATQA 0x0044", "  REQA                     1"}, {}},
    };
    for (const Case& c : cases) {
        const Outcome o = Run(c.args);
        // Labels a failure with the row's last argument, which for a row without options is the
        // capture's path.
        SCOPED_TRACE(c.args.back());
        ASSERT_EQ(o.status, 0) << o.err;
        for (const std::string& part : c.present)
            EXPECT_TRUE(Holds(o.out, part)) << part << "\n" << o.out;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Holds(o.out, part)) << part << "\n" << o.out;
    }
}

TEST_F(Cli, RfTraceOptionsRefuseWhatTheyDoNotKnow) {
    // Each message is looked for as a part of standard error, so the protocol row needs only the
    // start of the list of names.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"rf", kInventory, "--units", "ms"}, "--units ms: use s, us, fc or etu"},
        {{"rf", kInventory, "--protocol", "NFC-V"},
         "--protocol NFC-V: no such protocol; the protocols are ISO15693"},
        {{"rf", kInventory, "--dir", "up"}, "--dir up: use tx or rx"},
        {{"rf", kInventory, "--color", "sometimes"}, "--color sometimes: use auto, always or never"},
        {{"rf", kInventory, "--irq", "IRQ"}, "cannot map IRQ: there is no channel named 'IRQ'"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 2) << args[2];
        EXPECT_TRUE(Holds(o.err, message)) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

// With the IRQ line captured, delays are measured from its edges, and the
// firmware's latency from an edge to the status read is shown.
TEST_F(Cli, RfMeasuresDelaysFromTheIrqLine) {
    testsupport::TrfTraffic t;
    // Each IrqPulse precedes the status read that serves it, so edge 0 belongs to the end of the
    // transmission and edge 1 to the received answer.
    t.Init(0x88).Transmit({0x26}, false, 7).IrqPulse(10).Irq(0x80).Command(0x0F);
    t.IrqPulse(200).Irq(0x40).Read(0x1C, {0x02}).Read(0x1F, {0x44, 0x00}).Command(0x0F);
    const std::string capture = InWork("irq.vcd");
    {
        // The stream has to be closed, and so flushed, by the end of this block, before the
        // command opens the capture.
        std::ofstream file(capture);
        vornak::WriteVcd(*t.Build(), file);
    }
    const std::vector<U64> edges = t.IrqEdges();
    const Outcome o = Run({"rf", capture, "--irq", "IRQ", "--units", "us"});
    ASSERT_EQ(o.status, 0) << o.err;
    char delay[32];
    // The capture has two samples to a microsecond, so edges 400 samples apart would read 200.000.
    // Including the arrow ties the number to the received frame's row.
    std::snprintf(delay, sizeof delay, " %.3f  \u2190", static_cast<double>(edges[1] - edges[0]) / 2.0);
    EXPECT_TRUE(Holds(o.out, delay)) << delay << "\n" << o.out;
    EXPECT_TRUE(Holds(o.out, "irq latency: ")) << o.out;
    // The sign marks a delay known only as an upper bound. It must vanish when the line is mapped
    // and return in the run below, which reads the same capture without --irq.
    EXPECT_FALSE(Holds(o.out, "\u2264")) << o.out;
    const Outcome plain = Run({"rf", capture, "--units", "us"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(Holds(plain.out, "\u2264")) << plain.out;

    // decode --rf with the line: the same delay, measured, in the JSON.
    const Outcome json = Run({"decode", capture, "--rf", "-", "--irq", "IRQ"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<nlohmann::json> frames = JsonLines(json.out);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1]["delay_source"], "irq");
    // JSON gives the delay in seconds, hence 2e6 here where the text trace in microseconds needed
    // 2.
    EXPECT_DOUBLE_EQ(frames[1]["delay"].get<double>(), static_cast<double>(edges[1] - edges[0]) / 2e6);
    EXPECT_TRUE(frames[1]["irq_latency"].is_number_float());
    EXPECT_TRUE(frames[0]["irq_latency"].is_number_float());
    const Outcome alone = Run({"decode", capture, "--irq", "IRQ"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_TRUE(Holds(alone.err, "--irq IRQ: it times --rf and --pcap, and neither is asked for"))
        << alone.err;
}

// The --rf JSON keys: each frame's index, role and direction from the chip's
// side, an answer's request and delay, and field keys in snake_case.
TEST_F(Cli, RfJsonKeysTellRoleRequestAndDelay) {
    testsupport::TrfTraffic t;
    t.Init(0x88).Transmit({0x26}, false, 7).Answer({0x44, 0x00});
    // From this write on the chip plays the tag: it receives the REQA and transmits the ATQA, so
    // the directions swap while the roles follow who is speaking.
    t.Write(0x01, {0xA4});
    t.Irq(0x40).Read(0x1C, {0x01}).Read(0x1F, {0x26}).Command(0x0F);
    t.Transmit({0x44, 0x00}, false).Irq(0x80).Command(0x0F);
    const std::string capture = InWork("roles.vcd");
    {
        std::ofstream file(capture);
        vornak::WriteVcd(*t.Build(), file);
    }
    const Outcome o = Run({"decode", capture, "--rf", "-"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<nlohmann::json> frames = JsonLines(o.out);
    struct Expected {
        const char* dir;
        const char* role;
        // Null for a command, otherwise the index of the frame it answers.
        nlohmann::json responseTo;
        bool delay;
        const char* summary;
    };
    // The last row answers frame 2 but carries no delay: an answer's link to its request does not
    // imply a measured time.
    const Expected expected[] = {{"tx", "reader", nullptr, false, "REQA"},
                                 {"rx", "reader", 0, true, "ATQA 0x0044"},
                                 {"rx", "tag", nullptr, false, "REQA"},
                                 {"tx", "tag", 2, false, "ATQA 0x0044"}};
    ASSERT_EQ(frames.size(), std::size(expected));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const nlohmann::json& f = frames[i];
        SCOPED_TRACE(f.dump());
        EXPECT_EQ(f["index"], i);
        EXPECT_EQ(f["kind"], "frame");
        EXPECT_EQ(f["dir"], expected[i].dir);
        EXPECT_EQ(f["role"], expected[i].role);
        EXPECT_EQ(f["response_to"], expected[i].responseTo);
        // One flag drives both checks, so a delay and its source must appear together or not at
        // all.
        EXPECT_EQ(f["delay"].is_number_float(), expected[i].delay);
        EXPECT_EQ(f["delay_source"].is_string(), expected[i].delay);
        EXPECT_EQ(f["summary"], expected[i].summary);
        EXPECT_GE(f["end_time"].get<double>(), f["time"].get<double>());
        // Answers carry the name of the command they reply to, so this holds for all four frames.
        EXPECT_EQ(f["command"], "REQA");
        // Finding no character outside the set means the whole key is lower case, digits and
        // underscores.
        for (const auto& field : f["fields"].items())
            EXPECT_EQ(field.key().find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
                      std::string::npos)
                << field.key();
    }
    // The top two bits of 0x44 are 01, which ISO 14443-3 defines as a double-size UID.
    EXPECT_EQ(frames[1]["fields"]["uid_size"], "double (7 bytes)");
    // No IRQ line is mapped in this run, so the delay comes from the bus traffic instead of the
    // edges.
    EXPECT_EQ(frames[1]["delay_source"], "spi");
}

} // namespace
} // namespace clitest
