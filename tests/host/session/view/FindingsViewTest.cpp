// The findings in both views: the file report's data and the served view's
// summary name the same findings, with the RF frames the report's RF list
// numbers and the transcript rows the page lights.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/session/DecodeSession.h"
#include "host/session/view/ReportWriter.h"
#include "host/session/view/ServedReport.h"

namespace vornak::view {
namespace {

struct Decoded {
    explicit Decoded(const std::string& example, const ModelSeed& seed = {}, const std::string& from = "")
        : session(std::string(VORNAK_BIN_DIR) + "/libvornak.so") {
        const std::string capture = std::string(VORNAK_SOURCE_DIR) + "/examples/" + example;
        const ReadOptions read;
        RangeOptions range;
        range.from = from;
        const SettingsOptions settings;
        const std::optional<U64> trigger;
        PrepareSession(session, {capture, read, range, settings, trigger});
        session.Run(false);
        options.seed = seed;
    }
    DecodeSession session;
    ReportOptions options;
};

TEST(FindingsView, TheFileReportAndTheServedViewNameTheSameFindings) {
    Decoded d("trf7970a-iso14443a-reqa.sr");
    const ReportData file = GatherReport(d.session.Host(), d.options);
    ASSERT_EQ(file.findings.size(), 3u);
    EXPECT_EQ(file.findings[0].rule, "guard-time");
    EXPECT_EQ(file.findings[0].certainty, "likely");
    // Its evidence: the write that switched the field on, the REQA's transmit and RF frame.
    ASSERT_EQ(file.findings[0].frames.size(), 1u);
    const ReportRfFrame& reqa = file.rf[file.findings[0].frames[0]];
    EXPECT_EQ(file.strings.Strings()[reqa.summary], "REQA");
    EXPECT_EQ(file.findings[0].end, reqa.start);
    EXPECT_LT(file.findings[0].start, reqa.start);
    EXPECT_EQ(file.findings[0].marks.size(), 3u);
    EXPECT_EQ(file.verdict.rfind("verdict: 1 minor finding, 2 hints: ", 0), 0u) << file.verdict;
    const nlohmann::json page = nlohmann::json::parse(ReportDataJson(file));
    ASSERT_EQ(page["findings"].size(), 3u);
    EXPECT_EQ(page["findings"][0]["rule"], "guard-time");
    EXPECT_EQ(page["verdict"], file.verdict);

    ServedReport served(d.session.Host(), d.options);
    served.Wait();
    const nlohmann::json summary = nlohmann::json::parse(served.Summary());
    ASSERT_TRUE(summary["ready"].get<bool>());
    ASSERT_EQ(summary["findings"].size(), 3u);
    EXPECT_EQ(summary["verdict"], file.verdict);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(summary["findings"][i]["rule"], file.findings[i].rule);
        EXPECT_EQ(summary["findings"][i]["frames"], file.findings[i].frames);
        EXPECT_EQ(summary["findings"][i]["rows"].size(), file.findings[i].transactions.size()) << i;
    }
}

TEST(FindingsView, AnIsoControlSeedReachesTheViews) {
    // The REQA's capture from after its set-up: ISO Control is not in it.
    for (const bool seeded : {false, true}) {
        Decoded d("trf7970a-iso14443a-reqa.sr", seeded ? ModelSeed{0x88, true} : ModelSeed{}, "2.5ms");
        const ReportData data = GatherReport(d.session.Host(), d.options);
        ASSERT_FALSE(data.rf.empty());
        EXPECT_EQ(data.strings.Strings()[data.rf[0].protocol], seeded ? "ISO14443A" : "unknown");
        EXPECT_EQ(data.strings.Strings()[data.rf[0].summary],
                  seeded ? "REQA" : "1 byte (7 bits in the last), protocol unknown");
    }
}

} // namespace
} // namespace vornak::view
