// The RF conversation through the built command: `vornak rf` as text,
// `decode --rf` and `--transactions` as JSON Lines, beside the transcript,
// which stays as it was.
#include <nlohmann/json.hpp>

#include <sstream>

#include "CliFixture.h"

namespace clitest {
namespace {

// Built on the source folder because the command runs in the fixture's work folder, not where the
// examples are.
const std::string kInventory = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso15693-inventory.sr";

// A line that is not JSON, an empty one included, makes parse throw and so fails the test. The
// newline that ends the text adds no extra line.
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
    EXPECT_NE(o.out.find("\u2192  ISO15693   26 01 00"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Inventory (1 slot)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\u2190  ISO15693   00 00 6D A7 39 58 11 02 07 E0"), std::string::npos) << o.out;
    // The tag sends its UID lowest byte first: after the leading 00 00, the bytes 6D A7 39 58 11
    // 02 07 E0 above are shown here in reverse.
    EXPECT_NE(o.out.find("uid: E0 07 02 11 58 39 A7 6D"), std::string::npos) << o.out;
}

TEST_F(Cli, RfAndTransactionsAsJsonLinesBesideAnUnchangedTranscript) {
    const Outcome o =
        Run({"decode", kInventory, "--rf", "rf.jsonl", "--transactions", "t.jsonl", "--export", "e.txt"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Every output has a file of its own, so nothing may reach standard output.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(ReadFile(InWork("e.txt")), ReadFile(std::string(VORNAK_SOURCE_DIR) +
                                                  "/tests/golden/results/example-iso15693-inventory.txt"));

    const std::vector<nlohmann::json> frames = JsonLines(ReadFile(InWork("rf.jsonl")));
    // An ASSERT, since the indexing below needs both frames: the reader's command and the tag's
    // answer.
    ASSERT_EQ(frames.size(), 2u);
    for (const nlohmann::json& f : frames) {
        for (const char* key : {"dir", "protocol", "bytes", "crc", "summary"})
            EXPECT_TRUE(f.at(key).is_string()) << key;
        // The parser stores an integer as unsigned only if it has no minus sign, so this refuses
        // negative numbers and fractions alike.
        for (const char* key : {"start", "end", "bits"})
            EXPECT_TRUE(f.at(key).is_number_unsigned()) << key;
        EXPECT_TRUE(f.at("time").is_number_float());
        EXPECT_TRUE(f.at("errors").is_array());
        EXPECT_TRUE(f.at("fields").is_object());
    }
    EXPECT_EQ(frames[0]["dir"], "tx");
    EXPECT_EQ(frames[0]["bytes"], "26 01 00");
    EXPECT_EQ(frames[1]["dir"], "rx");
    // Eight bytes of two digits with seven spaces between them make 8 * 2 + 7 = 23 characters;
    // whatever follows the UID is left open.
    EXPECT_EQ(frames[1]["fields"]["uid"].get<std::string>().substr(0, 23), "E0 07 02 11 58 39 A7 6D");
    // Exact time: the transmit command's first sample at 24 MHz, trigger 0.
    EXPECT_DOUBLE_EQ(frames[0]["time"].get<double>(), frames[0]["start"].get<double>() / 24e6);

    const std::vector<nlohmann::json> transactions = JsonLines(ReadFile(InWork("t.jsonl")));
    ASSERT_EQ(transactions.size(), 19u); // one per transcript line
    // Index 11 is also among the transactions that the first frame lists, checked at the end,
    // which ties the two outputs together.
    const nlohmann::json& burst = transactions[11];
    EXPECT_EQ(burst["kind"], "write_continuous");
    EXPECT_EQ(burst["register"], 0x1D);
    EXPECT_EQ(burst["packet"], 9);
    EXPECT_EQ(burst["data"].size(), 5u);
    EXPECT_EQ(burst["data"][1]["fields"][1], "Low Nibble of Complete Bytes: 03");
    EXPECT_EQ(frames[0]["transactions"], nlohmann::json::array({10, 11}));
}

TEST_F(Cli, ConversationOutputsAreRefusedWhereTheyWouldClash) {
    // Three kinds of clash: two outputs on standard output, two outputs in one file, and an output
    // over the capture being read. The last kind names the example itself, so a command that
    // accepted it would write over a source file.
    const std::vector<std::vector<std::string>> cases = {
        {"decode", kInventory, "--rf", "-", "--transactions", "-"},
        {"decode", kInventory, "--rf", "x.jsonl", "--export", "x.jsonl"},
        {"decode", kInventory, "--transactions", "x.jsonl", "--frames", "x.jsonl"},
        {"decode", kInventory, "--rf", kInventory},
        {"rf", kInventory, "-o", kInventory},
    };
    // The failure message reads args[2] and args[3], so each case needs at least four words.
    for (const auto& args : cases) {
        const Outcome o = Run(args);
        // Status 2 stands for bad usage, and the empty output shows that the refusal comes before
        // any result is printed.
        EXPECT_EQ(o.status, 2) << args[2] << " " << args[3] << ": " << o.err;
        EXPECT_EQ(o.out, "");
    }
}

} // namespace
} // namespace clitest
