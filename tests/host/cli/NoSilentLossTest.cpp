// What a new user runs into, through the built command: settings files that
// leave the lines to the capture's names, captures cut by their edges, a run
// that decodes nothing, triggers out of range, standard output asked for
// twice, and exact times.
#include <nlohmann/json.hpp>

#include <sstream>

#include "CliFixture.h"

namespace clitest {
namespace {

// A VCD in SPI mode 1 (8 bits, MSB first, enable active low), one sample per
// microsecond, with its lines in the order given: each name from MOSI, MISO,
// CLK, CS or any other (held low). `windows` are the words of each enable
// window; `startInside` starts the capture inside the first window, and
// `cutEdges` ends it after that many clock edges of one more word.
struct SpiVcd {
    // The position in this list is the channel's order in the capture, so a test shuffles channels
    // by reordering names. A name left out simply has its changes dropped.
    std::vector<std::string> lines = {"MOSI", "MISO", "CLK", "CS"};
    std::vector<std::vector<int>> windows;
    bool startInside = false;
    // Zero adds no cut word. An odd count leaves the clock high: 5 gives rise, fall, rise, fall,
    // rise, which is two whole bits and half of a third.
    int cutEdges = 0;

    // Collects the changes as time and text pairs while `t` walks forward, then writes them out
    // under their timestamps. With the single window {0x83}, CS falls at 10, the word runs from 12
    // to 44, CS rises at 44 and the last timestamp is 64.
    std::string Text() const {
        std::string head = "$timescale 1 us $end\n$scope module top $end\n";
        for (std::size_t i = 0; i < lines.size(); ++i)
            head += "$var wire 1 " + Id(i) + " " + lines[i] + " $end\n";
        head += "$upscope $end\n$enddefinitions $end\n";
        std::vector<std::pair<long, std::string>> changes; // time, "<value><id>"
        long t = 10;
        auto set = [&](const char* line, int value, long at) { changes.push_back({at, Value(line, value)}); };
        // Sends bits from the highest down. In mode 1 MOSI changes with the rising edge and is
        // sampled on the falling edge 2 us later, so each bit takes 4 us and a whole word of 16
        // edges takes 32 us.
        auto word = [&](int mosi, int edges) {
            for (int bit = 7, edge = 0; bit >= 0 && edge < edges; --bit) {
                set("CLK", 1, t);
                set("MOSI", (mosi >> bit) & 1, t);
                ++edge;
                t += 2;
                // Tested again inside the bit because an odd `edges` runs out after the rise, and
                // the clock must then stay high.
                if (edge < edges) set("CLK", 0, t);
                ++edge;
                t += 2;
            }
        };
        for (std::size_t w = 0; w < windows.size(); ++w) {
            // A capture that starts inside the first window has no falling edge to show. CS is low
            // from time 0 instead, through the initial values below.
            if (!(startInside && w == 0)) set("CS", 0, t);
            t += 2;
            for (int value : windows[w])
                word(value, 16);
            set("CS", 1, t);
            t += 10;
        }
        // CS falls here and never rises again, so the capture ends with the window open and the
        // word unfinished.
        if (cutEdges > 0) {
            set("CS", 0, t);
            t += 2;
            word(0x55, cutEdges);
        }
        std::string body = "#0\n";
        // Only CS can start high, as its idle level. The clock starts low, which is the idle level
        // of mode 1, and MISO keeps this 0 throughout because nothing sets it.
        for (std::size_t i = 0; i < lines.size(); ++i)
            body += std::string(lines[i] == "CS" && !startInside ? "1" : "0") + Id(i) + "\n";
        // The sort must be stable: changes at the same time, such as a clock rise and its MOSI
        // bit, keep the order in which they were added.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Starts at 0 because "#0" is already in the body. A timestamp is written only when the
        // time moves on, so simultaneous changes share one.
        long last = 0;
        for (const auto& [at, change] : changes) {
            // Value() returned nothing because the capture has no line of that name.
            if (change.empty()) continue;
            if (at != last) body += "#" + std::to_string(at) + "\n";
            last = at;
            body += change + "\n";
        }
        // The closing timestamp carries no change. It gives the last levels a duration, so the
        // capture extends 10 us past the final step.
        body += "#" + std::to_string(t + 10) + "\n";
        return head + body;
    }

  private:
    static std::string Id(std::size_t i) { return std::string(1, static_cast<char>('!' + i)); }
    std::string Value(const char* line, int value) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return std::to_string(value) + Id(i);
        return "";
    }
};

// Sample numbers are multiplied by 10^10 below, which no longer fits 64 bits from sample
// 1844674408 on. The __extension__ keyword keeps pedantic builds from warning about the type.
__extension__ typedef unsigned __int128 U128;

// A transaction line's time, and what follows its interval (bytes and text).
struct LineParts {
    std::string time, rest;
};
// Expects a line with a "[...] " head. It skips past the head and takes the next two words as time
// and interval, however many spaces separate them.
LineParts Split(const std::string& line) {
    std::istringstream in(line.substr(line.find("] ") + 2));
    LineParts parts;
    std::string interval;
    in >> parts.time >> interval;
    std::getline(in, parts.rest);
    return parts;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa". Given "\n" it counts finished lines.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(Cli, ASavedSettingsFileFindsTheLinesByNameInACaptureWhoseChannelsAreNotZeroToThree) {
    SpiVcd vcd;
    // Here CS is channel 1, CLK 3, MISO 4 and MOSI 5, so a decoder that assumed channels 0 to 3
    // would read the wrong lines.
    vcd.lines = {"D0", "CS", "D2", "CLK", "MISO", "MOSI"};
    vcd.windows = {{0x83}, {0x80}};
    WriteFile(InWork("shuffled.vcd"), vcd.Text());
    // No channel is given when saving, which is what leaves the lines to be found by name. The
    // words 0x83 and 0x80 then show as commands 0x03 and 0x00, without their top bit.
    ASSERT_EQ(Run({"settings", "save", "spi.cfg", "--mode", "1", "--bits", "8"}).status, 0);
    const Outcome o = Run({"decode", "shuffled.vcd", "--settings", "spi.cfg"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Command( 0x03 /*Software Initialization*/ )"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Command( 0x00 /*Idle*/ )"), std::string::npos) << o.out;
    // A line given on the command line beats the file, and a file's own
    // channel beats the names.
    ASSERT_EQ(Run({"settings", "save", "clock0.cfg", "--clock", "0"}).status, 0);
    // Channel 0 is D0, which is held low. If the file's channel is obeyed the clock has no edges
    // and no frame can come out, even though a channel named CLK exists.
    const Outcome own = Run({"decode", "shuffled.vcd", "--settings", "clock0.cfg", "--summary"});
    EXPECT_NE(own.out.find("frames:       0"), std::string::npos) << own.out << own.err;
    // Naming the clock on the command line brings back both frames, one for each single-word
    // window.
    const Outcome overridden =
        Run({"decode", "shuffled.vcd", "--settings", "clock0.cfg", "--clock", "CLK", "--summary"});
    EXPECT_NE(overridden.out.find("frames:       2"), std::string::npos) << overridden.out << overridden.err;
}

TEST_F(Cli, CapturesCutByTheirEdgesAndRunsThatDecodeNothingAreWarnedAbout) {
    struct Case {
        const char* name;
        SpiVcd vcd;
        std::vector<std::string> extra;
        std::string warning;
    };
    SpiVcd trigger, cut, nothing;
    trigger.startInside = true;
    trigger.windows = {{0x83, 0x80}, {0x80}};
    cut.windows = {{0x83}};
    cut.cutEdges = 5;
    nothing.windows = {{0x83}, {0x80}};
    const Case cases[] = {
        {"trigger on the enable line", trigger, {}, "the capture starts inside an enable window (samples 0-"},
        {"ends mid-word", cut, {}, "the capture ends inside a word (samples "},
        {"nothing decoded", nothing, {"--cpol", "1"}, "no SPI word was decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(InWork("c.vcd"), c.vcd.Text());
        std::vector<std::string> args = {"decode", "c.vcd", "--summary"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(Count(o.err, c.warning), 1u) << o.err;
        EXPECT_EQ(Count(o.err, "\n"), 1u) << "one warning, one line: " << o.err;
        if (std::string(c.name) != "nothing decoded") {
            const Outcome info = Run({"info", "c.vcd"});
            EXPECT_NE(info.out.find("note:           " + c.warning), std::string::npos) << info.out;
        }
    }
    // What to try names the mode whose clock idles as the capture's does
    // (mode 1 here, with the settings' phase), never a fixed one.
    WriteFile(InWork("c.vcd"), nothing.Text());
    const Outcome o = Run({"decode", "c.vcd", "--cpol", "1", "--summary"});
    for (const char* part :
         {"the clock idles low at the start", "the clock idles low: try --mode 1", "--enable none"})
        EXPECT_NE(o.err.find(part), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("--mode 0"), std::string::npos) << o.err;
}

TEST_F(Cli, TriggersOutsideTheCaptureAndStandardOutputTwiceAreRefusedBeforeAnythingIsWritten) {
    SpiVcd vcd;
    vcd.windows = {{0x83}};
    WriteFile(InWork("c.vcd"), vcd.Text());
    // With one word the capture is only 64 us long, so trigger 100000 lies far past its end. The
    // other cases give "-" to two or three outputs at once.
    const std::vector<std::vector<std::string>> cases = {
        {"decode", "c.vcd", "--trigger", "-5"},
        {"decode", "c.vcd", "--trigger", "100000"},
        {"rf", "c.vcd", "--trigger", "-1"},
        {"decode", "c.vcd", "--frames", "-", "--export", "-"},
        {"decode", "c.vcd", "--frames", "-", "--bubbles", "-", "--tabular", "-"},
        {"decode", "c.vcd", "--markers", "-", "--rf", "-"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[2] + " " + args[3]);
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(Count(o.err, "\n"), 1u) << o.err;
    }
    // The capture's last sample is still a trigger.
    EXPECT_EQ(Run({"decode", "c.vcd", "--trigger", "0", "--summary"}).status, 0);
}

// The transcript's time column with --exact-times against the quotient of the
// transaction's first sample and the rate, rounded to ten decimals, on long
// simulated captures where single precision drifts.
TEST_F(Cli, ExactTimesAreTheSampleNumbersOverTheRate) {
    struct Case {
        const char* rate;
        const char* file;
    };
    for (const Case& c : {Case{"24000000", "sim.sr"}, Case{"1000000000", "sim.vcd"}}) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(Run({"simulate", "--rate", c.rate, "--samples", "12000000", "-o", c.file}).status, 0);
        const Outcome exact = Run({"decode", c.file, "--exact-times"});
        const Outcome single = Run({"decode", c.file});
        ASSERT_EQ(Run({"decode", c.file, "--transactions", "t.jsonl"}).status, 0);
        ASSERT_EQ(exact.status, 0) << exact.err;
        const unsigned long long rate = std::stoull(c.rate);
        std::istringstream lines(exact.out), transactions(ReadFile(InWork("t.jsonl")));
        std::string line, json;
        std::size_t checked = 0, drifted = 0;
        // Transcript lines that start with '[' are paired in order with the lines of the
        // transactions file, so both must list the same transactions in the same sequence.
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] != '[') continue;
            ASSERT_TRUE(std::getline(transactions, json));
            const unsigned long long start = nlohmann::json::parse(json)["start"];
            // Time in units of 10^-10 s, with half the rate added so that the division rounds to
            // nearest. Sample 1 at 24 MHz gives 10012000000 / 24000000 = 417, printed as
            // 0.0000000417.
            const U128 tenths = (static_cast<U128>(start) * 10000000000ULL + rate / 2) / rate;
            const std::string fraction =
                std::to_string(static_cast<unsigned long long>(tenths % 10000000000ULL));
            // The remainder is below 10^10 and so has at most ten digits. The padding restores its
            // leading zeros: "417" gets seven of them.
            const std::string expected =
                std::to_string(static_cast<unsigned long long>(tenths / 10000000000ULL)) + "." +
                std::string(10 - fraction.size(), '0') + fraction;
            EXPECT_EQ(Split(line).time, expected) << line;
            ++checked;
        }
        // Guards against a transcript with few or no transactions, for which the loop above would
        // pass without proving much.
        EXPECT_GT(checked, 1000u);
        // The same lines without the flag, and their times do drift.
        std::istringstream a(exact.out), b(single.out);
        std::string la, lb;
        while (std::getline(a, la) && std::getline(b, lb)) {
            if (la.substr(0, 8) != lb.substr(0, 8)) ADD_FAILURE() << la << "\n" << lb;
            // The text from column 66 on is matched against the end of the other line, not against
            // the same column, so the time columns may differ in width.
            if (la.size() > 66 && la.substr(66) != lb.substr(lb.size() - (la.size() - 66)))
                ADD_FAILURE() << la;
            if (la != lb) ++drifted;
        }
        EXPECT_GT(drifted, 0u);
    }
}

} // namespace
} // namespace clitest

namespace clitest {
namespace {

const std::string kInventory = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso15693-inventory.sr";
const std::string kGolden =
    std::string(VORNAK_SOURCE_DIR) + "/tests/golden/results/example-iso15693-inventory.txt";

// The golden transcript's lines from the head that starts with `from` up to
// the head that starts with `to` (not included).
std::string GoldenBetween(const std::string& from, const std::string& to) {
    // Heads are searched with the newline before them, and the 1 added skips that newline. A
    // `from` that is not found gives position 0, because npos + 1 wraps around. An empty `to` runs
    // to the end of the file.
    const std::string golden = ReadFile(kGolden);
    const std::size_t start = golden.find("\n" + from) + 1;
    const std::size_t end = to.empty() ? golden.size() : golden.find("\n" + to) + 1;
    return golden.substr(start, end - start);
}

TEST_F(Cli, PacketsKeepTheirLinesAsTheWholeTranscriptHasThem) {
    // The option takes decimal numbers while the transcript heads are hexadecimal: packets 9 and
    // 10 are [0009] and [000A], so the expected part stops before [000B].
    const Outcome o = Run({"decode", kInventory, "--packets", "9-10"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, GoldenBetween("[0009]", "[000B]"));

    ASSERT_EQ(Run({"decode", kInventory, "--packets", "9", "--frames", "f.jsonl", "--rf", "rf.jsonl"}).status,
              0);
    std::istringstream frames(ReadFile(InWork("f.jsonl")));
    std::string line;
    std::size_t count = 0;
    while (std::getline(frames, line)) {
        EXPECT_EQ(nlohmann::json::parse(line)["packet"], 9) << line;
        ++count;
    }
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(Count(ReadFile(InWork("rf.jsonl")), "\n"), 1u); // the inventory request only

    // Counts the arrows in the output: packet 12 must give a single left arrow, and no right arrow
    // from another packet may slip in.
    const Outcome rf = Run({"rf", kInventory, "--packets", "12"});
    EXPECT_EQ(Count(rf.out, "\u2192"), 0u) << rf.out;
    EXPECT_EQ(Count(rf.out, "\u2190"), 1u) << rf.out;
}

TEST_F(Cli, FromAndToDecodeAPartWithTheCapturesTimes) {
    // From just before the Reset FIFO of packet 9 to after packet 10's IRQ read.
    const Outcome o = Run({"decode", kInventory, "--from", "2.19ms", "--to", "s:61500"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string line;
    std::vector<std::string> times;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] == '[') times.push_back(line.substr(8, 12));
    // The times still count from the start of the whole capture, not from `--from`. Without
    // --exact-times these are the digits the ordinary transcript prints.
    EXPECT_EQ(times,
              (std::vector<std::string>{"0.0021987499", "0.0022034999", "0.0022082501", "0.0025370000"}));

    // Sample 53000 lies within an enable window, so the cut comes from the option and not from the
    // capture. The message has to say so, in `decode` and in `info` alike.
    const Outcome inside = Run({"decode", kInventory, "--from", "s:53000", "--summary"});
    EXPECT_NE(inside.err.find("--from falls inside an enable window (samples 53000-"), std::string::npos)
        << inside.err;
    const Outcome info = Run({"info", kInventory, "--from", "s:53000"});
    EXPECT_NE(info.out.find("note:           --from falls inside an enable window"), std::string::npos)
        << info.out;

    // Among these are a bare number without a unit or "s:", an end before its start, a reversed
    // packet range and a negative time. Each must end with status 2, one line of error and nothing
    // on standard output.
    const std::vector<std::vector<std::string>> refused = {
        {"decode", kInventory, "--from", "5s"},
        {"decode", kInventory, "--from", "12"},
        {"decode", kInventory, "--from", "2ms", "--to", "1ms"},
        {"decode", kInventory, "--packets", "3-1"},
        {"decode", kInventory, "--packets", "x"},
        {"view", kInventory, "-o", "r.html", "--to", "-1s"},
    };
    for (const auto& args : refused) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.status, 2) << args[2] << " " << args[3] << ": " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
    }
}

} // namespace
} // namespace clitest
