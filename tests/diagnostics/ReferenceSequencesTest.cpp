// The correct driver sequences of the catalogue's reference file, each drawn
// as SPI traffic: none gives a finding above a hint.
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "DiagnosticsFixture.h"

namespace diagtest {
namespace {

TEST(ReferenceSequences, GiveNoFindingAboveAHint) {
    const std::string reference = SharedFolder() + "/trf7970a/reference-sequences.json";
    if (SharedFolder().empty() || !std::filesystem::exists(reference))
        GTEST_SKIP() << reference << " is not there";
    std::ifstream in(reference);
    const nlohmann::json sequences = nlohmann::json::parse(in);
    ASSERT_GE(sequences.size(), 8u);
    for (const nlohmann::json& sequence : sequences) {
        SCOPED_TRACE(sequence["name"].get<std::string>());
        sessions::Script script;
        for (const nlohmann::json& packet : sequence["packets"])
            script.Window(packet["mosi"].get<sessions::Bytes>(), packet["miso"].get<sessions::Bytes>());
        const diag::Diagnosis d = DiagnoseCapture(Drawn(script));
        EXPECT_TRUE(AboveHint(d).empty()) << Listing(d);
    }
}

} // namespace
} // namespace diagtest
