// vornak check as a user runs it on the sessions simulate writes: the
// findings most severe first, the verdict last, JSON Lines with their keys,
// --fail-on's own exit status, decode --findings beside the other outputs,
// rf's state at each transmit, and the chip model seeded for a capture that
// starts after its set-up.
#include <nlohmann/json.hpp>

#include "CliFixture.h"

namespace clitest {
namespace {

// Only text closed by a newline counts as a line: "a\nb" gives just "a". Using back() for the
// verdict therefore also requires that the output ends in a newline. Text without one gives an
// empty vector, which has no front or back.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class Check : public Cli {
  protected:
    // Returns a bare file name, which works because each run starts in the test's work folder. A
    // failed simulate is only recorded, as gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    std::string Session(const std::string& name) {
        const Outcome o = Run({"simulate", "--session", name, "-o", name + ".sr"});
        EXPECT_EQ(o.status, 0) << o.err;
        return name + ".sr";
    }
};

TEST_F(Check, SaysTheFieldIsOffInItsFirstLineAndClosesWithTheVerdict) {
    const Outcome o = Run({"check", Session("rf-field-off")});
    // A blocker alone leaves the exit status at 0; it takes --fail-on to change that.
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_GE(lines.size(), 3u) << o.out;
    // rfind with position 0 tries only the start of the line, so this is a prefix test that leaves
    // the time after "at" open.
    EXPECT_EQ(lines.front().rfind("[blocker, certain] rf-field-off at ", 0), 0u) << o.out;
    EXPECT_NE(lines.front().find("the RF field is off"), std::string::npos) << o.out;
    EXPECT_EQ(lines.back(),
              "verdict: 1 blocker: the RF field was off from 25.25 \u00b5s (3 requests, 0 answers)");
    for (const char* part : {"    RF frame 0 at 2.668 ms: \u2192 26 01 00 Inventory (1 slot)",
                             "    what to do: Set bit 5", "    source: TRF7970A datasheet"})
        EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
}

TEST_F(Check, JsonLinesCarryTheirKeysAndFailOnHasAStatusOfItsOwn) {
    // Three grades of capture: one with a blocker, one with nothing but hints, and one that stays
    // below every threshold tried here.
    const std::string faulty = Session("tx-crc"), hints = Session("supply-5v"), clean = Session("felica");
    const Outcome json = Run({"check", faulty, "--json", "--fail-on", "blocker"});
    EXPECT_EQ(json.status, 4) << json.err;
    const std::vector<std::string> lines = Lines(json.out);
    ASSERT_FALSE(lines.empty());
    // The order matters as well as the set. The lines are parsed as ordered_json because plain
    // nlohmann::json sorts its keys, which would hide a change of order.
    const std::vector<std::string> keys = {"rule",         "severity", "certainty", "message", "time",
                                           "transactions", "frames",   "advice",    "source"};
    for (const std::string& line : lines) {
        const nlohmann::ordered_json j = nlohmann::ordered_json::parse(line);
        std::vector<std::string> got;
        for (const auto& item : j.items())
            got.push_back(item.key());
        EXPECT_EQ(got, keys) << line;
    }
    // Plain json is enough here, as the values are looked up by key. The first line is the blocker
    // because the most severe finding comes first.
    const nlohmann::json first = nlohmann::json::parse(lines.front());
    EXPECT_EQ(first["rule"], "tx-crc");
    EXPECT_EQ(first["severity"], "blocker");
    // Has to stop the test on failure: indexing past the end of a const json array is undefined.
    ASSERT_EQ(first["frames"].size(), 1u);
    EXPECT_EQ(first["frames"][0]["text"], "\u2192 26 (7 bits) REQA");
    EXPECT_GT(first["time"].get<double>(), 0.0);

    struct Case {
        std::string capture, failOn;
        int status;
    };
    // The threshold includes what is more severe: the blocker in tx-crc also trips "major" and
    // gives 4. Hints rank below "minor", so supply-5v passes with 0. An unknown severity is a
    // usage error, 2, which a script can tell from findings.
    const Case cases[] = {
        {faulty, "major", 4}, {clean, "minor", 0}, {hints, "minor", 0}, {hints, "bogus", 2}};
    for (const Case& c : cases) {
        const Outcome o = Run({"check", c.capture, "--fail-on", c.failOn});
        EXPECT_EQ(o.status, c.status) << c.capture << " --fail-on " << c.failOn << ": " << o.err;
    }
    EXPECT_NE(Run({"check", hints}).out.find("verdict: 1 hint: no mistake found, only hints"),
              std::string::npos);
}

TEST_F(Check, DecodeWritesTheSameFindingsBesideAnUnchangedExport) {
    const std::string capture = Session("fifo-read-past-count");
    const Outcome check = Run({"check", capture, "--json"});
    ASSERT_EQ(check.status, 0) << check.err;
    const Outcome both = Run({"decode", capture, "--findings", "f.jsonl", "--export", "t.txt"});
    ASSERT_EQ(both.status, 0) << both.err;
    // Byte for byte the same as check --json on standard output, so the two commands cannot drift
    // apart in wording, order or keys.
    EXPECT_EQ(ReadFile(InWork("f.jsonl")), check.out);
    const Outcome plain = Run({"decode", capture});
    // Asking for findings must not alter the export, which is held against what a plain decode
    // prints.
    EXPECT_EQ(ReadFile(InWork("t.txt")), plain.out);
    // A clash with another output is refused before anything is written.
    const Outcome clash = Run({"decode", capture, "--findings", "x.jsonl", "--rf", "x.jsonl"});
    EXPECT_EQ(clash.status, 2) << clash.err;
}

TEST_F(Check, RfShowsTheStateAtEachTransmitThatChangedItAndAVerdict) {
    const Outcome o = Run({"rf", Session("iso14443a-select")});
    ASSERT_EQ(o.status, 0) << o.err;
    // REQA, then SELECT with RX CRC back on; the anticollision changes nothing.
    EXPECT_EQ(Count(o.out, "        at transmit: "), 2u) << o.out;
    // 0x88 and 0x08 differ only in bit 7, which goes with "no RX CRC". The answer to REQA carries
    // no CRC while the answer to SELECT does, so the bit is set for the first transmit and cleared
    // for the second.
    EXPECT_NE(
        o.out.find("at transmit: RF on (full power, 3 V); ISO Control 0x88: ISO14443A RX bit rate, 106 kbps, "
                   "no RX CRC; modulator 0x01: OOK 100%, 13.56 MHz crystal; RX wait 66.08 \u00b5s (preset)"),
        std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("ISO Control 0x08: ISO14443A RX bit rate, 106 kbps, RX CRC checked"),
              std::string::npos);
    EXPECT_EQ(Lines(o.out).back(), "verdict: 3 requests, 3 answers");
    const Outcome off = Run({"rf", Session("rf-field-off")});
    EXPECT_NE(off.out.find("at transmit: RF field off (Chip Status Control 0x01)"), std::string::npos)
        << off.out;
    EXPECT_EQ(Lines(off.out).back(),
              "verdict: 3 requests, 0 answers; the RF field was off from 25.25 \u00b5s");
}

TEST_F(Check, IsoControlSeedsACaptureThatStartsAfterItsSetUp) {
    const std::string example = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso14443a-reqa.sr";
    // Starting at 2.5 ms leaves the set-up out, so without a seed the protocol stays unknown. This
    // is the baseline for the seeded runs below.
    const Outcome plain = Run({"rf", example, "--from", "2.5ms"});
    EXPECT_NE(plain.out.find("\u2192    unknown"), std::string::npos) << plain.out;
    // A register value and a protocol name in either case have to lead to the same state, 0x88.
    for (const char* seed : {"0x88", "iso14443a", "ISO14443A"}) {
        const Outcome o = Run({"rf", example, "--from", "2.5ms", "--iso-control", seed});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find("\u2192    ISO14443A  26 (7 bits)                   REQA  (protocol assumed)"),
                  std::string::npos)
            << o.out;
        EXPECT_NE(o.out.find("ISO Control 0x88 (assumed)"), std::string::npos) << o.out;
    }
    // Where the capture shows ISO Control, the seed gives way to it.
    const Outcome whole = Run({"rf", example, "--iso-control", "0x02"});
    // The seed 0x02 differs from what the capture sets, so a seed that wrongly won would show up
    // as an assumed protocol.
    EXPECT_EQ(whole.out.find("(protocol assumed)"), std::string::npos) << whole.out;
    EXPECT_NE(whole.out.find("ISO14443A  26 (7 bits)"), std::string::npos) << whole.out;
    struct Refused {
        const char* seed;
        std::string error;
    };
    // "88" without 0x is not read as hexadecimal, or it would pass like the 0x88 above. As decimal
    // it is 0x58, whose bits 4-0 are 0x18, or 24, whereas those of 0x88 are 8. 0x100 is one more
    // than an 8-bit register holds.
    const Refused refused[] = {{"88", "its bits 4-0 name no protocol"},
                               {"0x100", "is neither a register value"},
                               {"mifare", "nor a protocol (iso15693, iso14443a, iso14443b, felica)"}};
    for (const Refused& r : refused) {
        const Outcome o = Run({"check", example, "--iso-control", r.seed});
        EXPECT_EQ(o.status, 2) << r.error;
        EXPECT_NE(o.err.find(r.error), std::string::npos) << o.err;
    }
}

TEST_F(Check, SimulateWritesNamedSessionsAndRefusesWhatDoesNotApply) {
    const Outcome listed = Run({"simulate", "--session", "nonsense", "-o", "x.sr"});
    EXPECT_EQ(listed.status, 2);
    // An unknown session name is answered with the list of valid ones, as notes on standard error;
    // three of them stand for the list.
    for (const char* name : {"rf-field-off", "iso15693-no-tag", "sample-rate"})
        EXPECT_NE(listed.err.find(std::string("vornak: note:   ") + name + ": "), std::string::npos)
            << listed.err;
    const Outcome samples = Run({"simulate", "--session", "felica", "--samples", "100", "-o", "x.sr"});
    EXPECT_EQ(samples.status, 2);
    EXPECT_NE(samples.err.find("--samples shapes the plug-in's simulation"), std::string::npos)
        << samples.err;
    // A valid session at a low rate is still written with status 0. The rate is left for check to
    // judge, which puts its sample-rate blocker first.
    const Outcome slow = Run({"simulate", "--session", "felica", "--rate", "3000000", "-o", "slow.sr"});
    EXPECT_EQ(slow.status, 0) << slow.err;
    EXPECT_NE(slow.out.find("at 3 MHz; MOSI 0, MISO 1, CLK 2, CS 3"), std::string::npos) << slow.out;
    const Outcome check = Run({"check", "slow.sr"});
    EXPECT_EQ(Lines(check.out).front().rfind("[blocker, certain] sample-rate at ", 0), 0u) << check.out;
    // Both refused runs above named x.sr as their output, so its absence shows that they stopped
    // before creating the file.
    EXPECT_FALSE(std::filesystem::exists(InWork("x.sr")));
    const Outcome help = Run({"simulate", "--help"});
    EXPECT_NE(
        help.out.find("  no-enable-line: No chip-select line in the capture (decode with --enable none)"),
        std::string::npos)
        << help.out;
}

} // namespace
} // namespace clitest
