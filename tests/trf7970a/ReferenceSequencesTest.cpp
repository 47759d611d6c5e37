// The reference sequences of correct drivers (TI's reader firmware, hydrafw,
// the Linux driver's order), one chip-select window per packet as the shared
// catalogue gives them, through the worker and the chip model: the frames
// each should make, and no error among them. Skipped without the catalogue.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "support/TrfTraffic.h"

namespace {

using testsupport::Conversation;
using testsupport::Errors;
using testsupport::RunConversation;
using testsupport::TrfTraffic;

const char* const kCatalogue = "/work/shared/trf7970a/reference-sequences.json";

TEST(ReferenceSequences, MakeTheFramesTheyShouldAndNoErrors) {
    std::ifstream file(kCatalogue);
    if (!file) GTEST_SKIP() << kCatalogue << " is not there";
    const nlohmann::json sequences = nlohmann::json::parse(file);
    // Each sequence's frames by a part of their summaries, by the sequence's name's start.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"init: TI", {}},
        {"init: hydrafw", {}},
        {"ISO15693 inventory, 1 slot",
         {"Inventory (1 slot)", "Inventory response: UID E0 07 01 00 14 2B 9A 63 (Texas Instruments)"}},
        {"ISO14443A REQA",
         {"REQA", "ATQA 0x0004", "Anticollision CL1", "CL1 UID DE AD BE EF, BCC ok",
          "SELECT CL1 UID DE AD BE EF", "SAK 0x08 (MIFARE Classic 1K)"}},
        {"ISO14443B REQB", {"REQB (AFI 0x00, 1 slot)", "ATQB PUPI 12 34 56 78"}},
        {"FeliCa polling",
         {"Polling (system code FFFF, 1 slot)", "Polling response: IDm 01 2E 3C 4D 5E 6F 70 81"}},
        {"ISO15693 inventory with single-byte IRQ reads",
         {"Inventory (1 slot)", "Inventory response: UID E0 07 01 00 14 2B 9A 63 (Texas Instruments)"}},
        {"ISO15693 inventory, 16 slots",
         {"Inventory (16 slots)", "Inventory response (slot 0)", "End of frame: slot 1 of 16"}},
    };
    std::size_t matched = 0;
    for (const nlohmann::json& sequence : sequences) {
        const std::string name = sequence["name"];
        SCOPED_TRACE(name);
        const std::vector<std::string>* frames = nullptr;
        for (const auto& [start, summaries] : expected)
            if (name.rfind(start, 0) == 0) frames = &summaries;
        if (!frames) continue;
        ++matched;
        TrfTraffic t;
        for (const nlohmann::json& packet : sequence["packets"])
            t.Window(packet["mosi"].get<std::vector<U64>>(), packet["miso"].get<std::vector<U64>>());
        const Conversation c = RunConversation(t.Build());
        ASSERT_EQ(c.frames.size(), frames->size());
        for (std::size_t i = 0; i < frames->size(); ++i) {
            EXPECT_NE(c.frames[i].summary.find((*frames)[i]), std::string::npos) << c.frames[i].summary;
            EXPECT_EQ(Errors(c.frames[i]), "") << c.frames[i].summary;
            // Every answer names the request it answers.
            if (c.frames[i].direction == rf::Direction::Rx) {
                EXPECT_TRUE(c.frames[i].responseTo) << c.frames[i].summary;
            }
        }
    }
    EXPECT_EQ(matched, expected.size());
}

} // namespace
