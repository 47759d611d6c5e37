// The page as written: one file, data that survives the trip through a
// script element, and the page's sources as they are in the repository.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "PageData.h"
#include "host/session/view/PackedArray.h"
#include "host/session/view/ReportWriter.h"
#include "host/session/view/ViewAssets.h"

namespace vornak::view {
namespace {

// Holds a small report built by hand, so the writer can be tested without decoding anything.
// GoogleTest makes a new fixture for each test, so a test may add to the data without affecting
// the others.
class ReportHtmlTest : public testing::Test {
  protected:
    void SetUp() override {
        auto capture = std::make_shared<sdkhost::Capture>();
        // The file name carries a closing tag on purpose: it reaches both the data block and the
        // page title, which need different treatment.
        capture->source = "bus </script><b>.vcd";
        capture->format = "vcd";
        capture->sampleRate = 24000000;
        capture->sampleCount = 1000;
        capture->lines = {{"CLK", BIT_LOW, {100, 106, 112, 118}}, {"SDI", BIT_HIGH, {103}}};
        data.capture = capture;
        data.summary.file = capture->source;
        data.summary.sampleRate = capture->sampleRate;
        data.lanes = {{"CLOCK", sdkhost::CaptureChannel(0), 0}, {"MOSI", sdkhost::CaptureChannel(1), 1}};
        data.frames.starts = {100, 200};
        data.frames.ends = {118, 290};
        data.frames.flags = {0x06, 0x81};
        // The bubbles belong to lane 1, with one list index for each of the two frames.
        data.frames.bubbles = {{1,
                                {data.strings.AddList({"0x01", "Write( 0x01 )"}),
                                 data.strings.AddList({"Error", "Settings mismatch"})}}};
        data.markers = {{0, AnalyzerResults::DownArrow, {106, 118}}};
        data.transcript.format = TranscriptFormat::Transcript;
        TranscriptHeads& heads = data.transcript.heads;
        // Add returns the text's index in the parts table, so the prefix here is 0 and the gap
        // below is 1. The heads test counts on these numbers.
        heads.prefixes = {heads.parts.Add("[0000]  ")};
        heads.times = {"0.0000041667"};
        heads.gaps = {heads.parts.Add("    +0.000ns  ")};
        data.transcript.tails = {data.strings.Add("01 21    Write <!-- -->")};
        data.transcript.firstFrame = {0};
        data.transcript.frameCount = {1};
        data.transcript.dataCount = {0};
    }

    ReportData data;
};

TEST_F(ReportHtmlTest, DataSurvivesTheScriptElement) {
    const std::string html = RenderReport(data);
    // Nothing in the texts may end the element early or open a comment.
    EXPECT_EQ(html.find("</script><b>"), std::string::npos);
    EXPECT_EQ(html.find("<!-- -->"), std::string::npos);
    // The base64 alphabet has no angle bracket, so whatever the report's texts contain, the block
    // cannot close its own element.
    EXPECT_EQ(DataBlock(html).find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    const nlohmann::json page = PageData(html);
    // Comparing with the JSON made directly shows that compressing and encoding lose nothing.
    EXPECT_EQ(page, nlohmann::json::parse(ReportDataJson(data)));
    EXPECT_EQ(page["summary"]["file"], "bus </script><b>.vcd");
    const auto& strings = page["strings"];
    EXPECT_NE(std::find(strings.begin(), strings.end(), "01 21    Write <!-- -->"), strings.end());
    // The title is ordinary HTML outside the block, so here the markup has to be escaped as
    // entities.
    EXPECT_NE(html.find("<title>vornak view: bus &lt;/script&gt;&lt;b&gt;.vcd</title>"), std::string::npos);
}

TEST_F(ReportHtmlTest, ArraysGoInPackedWithTheirCounts) {
    // In a packed array, "n" is the number of values and "d" their base64 text.
    const nlohmann::json page = PageData(RenderReport(data));
    EXPECT_EQ(page["lanes"][0]["line"], "CLOCK");
    // The line's role comes from the lane, but the name comes from the capture.
    EXPECT_EQ(page["lanes"][0]["name"], "CLK");
    EXPECT_EQ(page["lanes"][0]["edges"]["n"], 4);
    EXPECT_EQ(page["lanes"][1]["initial"], 1);
    EXPECT_EQ(page["frames"]["start"]["n"], 2);
    EXPECT_EQ(page["frames"]["bubbles"][0]["lane"], 1);
    EXPECT_EQ(page["lists"].size(), 2u);
    // The marker type goes in as the number of its enumerator, here DownArrow.
    EXPECT_EQ(page["markers"][0]["type"], 5);
    EXPECT_EQ(page["transcript"]["format"], "transcript");
}

// Prefixes and gaps go in as indices into their own table, the time
// literally; a CSV row is all "time".
TEST_F(ReportHtmlTest, TranscriptHeadsKeepOnlyTheTimeLiteral) {
    // Adds two rows to the fixture's one: a CSV-like row with empty prefix and gap, then a row
    // that repeats the first one's prefix and gap.
    TranscriptHeads& heads = data.transcript.heads;
    heads.prefixes.push_back(heads.parts.Add(""));
    heads.times.push_back("0.00001000,0,0x01,");
    heads.gaps.push_back(heads.parts.Add(""));
    heads.prefixes.push_back(heads.parts.Add("[0000]  "));
    heads.times.push_back("0.0000083333");
    heads.gaps.push_back(heads.parts.Add("    +0.000ns  "));
    // Every per-row column the fixture filled must grow by the same two entries, or the rows would
    // no longer line up.
    data.transcript.tails.insert(data.transcript.tails.end(), 2, data.strings.Add(""));
    data.transcript.firstFrame.insert(data.transcript.firstFrame.end(), {1, 1});
    data.transcript.frameCount.insert(data.transcript.frameCount.end(), {0, 1});
    data.transcript.dataCount.insert(data.transcript.dataCount.end(), {0, 0});
    const nlohmann::json packed = PageData(RenderReport(data))["transcript"]["heads"];
    // Six additions leave three parts, because a text already in the table gets its old index
    // back. The empty text is 2, which gives prefixes 0, 2, 0 and gaps 1, 2, 1.
    EXPECT_EQ(packed["parts"], nlohmann::json({"[0000]  ", "    +0.000ns  ", ""}));
    EXPECT_EQ(packed["time"], nlohmann::json({"0.0000041667", "0.00001000,0,0x01,", "0.0000083333"}));
    EXPECT_EQ(packed["prefix"]["d"], PackValues({0, 2, 0}).base64);
    EXPECT_EQ(packed["gap"]["d"], PackValues({1, 2, 1}).base64);
}

TEST_F(ReportHtmlTest, RfFramesGoInWithTheirTextsAndTransactions) {
    const U32 iso = data.strings.Add("ISO14443A");
    // A frame without errors still needs a list index, so the empty list is added like any other.
    const U32 noErrors = data.strings.AddList({});
    const U32 parity = data.strings.AddList({"parity", "CRC"});
    const U32 reqa = data.strings.Add("REQA"), atqa = data.strings.Add("ATQA?");
    data.rf = {{150, 180, rf::Direction::Tx, iso, data.strings.Add("26 (7 bits)"), reqa, noErrors, {0, 1}},
               {400, 460, rf::Direction::Rx, iso, data.strings.Add("44"), atqa, parity, {3}}};
    data.transcript.transaction = {0};
    const nlohmann::json page = PageData(RenderReport(data));
    const nlohmann::json& rf = page["rf"];
    // Starts are stored as differences, 150 then 250, so the RF frames must be in ascending order
    // of start. The end is stored as a length: 180 - 150 = 30 and 460 - 400 = 60.
    EXPECT_EQ(rf["start"]["d"], PackDeltas({150, 400}).base64);
    EXPECT_EQ(rf["length"]["d"], PackValues({30, 60}).base64);
    EXPECT_EQ(rf["received"]["d"], PackValues({0, 1}).base64);
    EXPECT_EQ(rf["protocol"]["d"], PackValues({iso, iso}).base64);
    EXPECT_EQ(rf["errors"]["d"], PackValues({noErrors, parity}).base64);
    // Adding a text again returns the index it already has, so these calls only look up the two
    // entries.
    EXPECT_EQ(page["lists"][parity], nlohmann::json({data.strings.Add("parity"), data.strings.Add("CRC")}));
    EXPECT_EQ(rf["summary"]["d"], PackValues({reqa, atqa}).base64);
    // The frames' transactions go into one flat array, and these counts cut it up: the first 2 of
    // 0, 1, 3 belong to the first frame, the remaining 1 to the second.
    EXPECT_EQ(rf["carried"]["d"], PackValues({2, 1}).base64);
    EXPECT_EQ(rf["transactions"]["d"], PackValues({0, 1, 3}).base64);
    // A row's transaction goes in one up: 0 is a row that shows none.
    EXPECT_EQ(page["transcript"]["transaction"]["d"], PackValues({1}).base64);
    data.transcript.transaction.clear();
    // With no transactions given, the column still has one entry for the row, 0.
    EXPECT_EQ(PageData(RenderReport(data))["transcript"]["transaction"]["d"], PackValues({0}).base64);
}

TEST_F(ReportHtmlTest, IsOneFileThatFetchesNothing) {
    const std::string html = RenderReport(data);
    for (const char* reference : {"src=", "href=", "<link", "@import", "url("})
        EXPECT_EQ(html.find(reference), std::string::npos) << reference;
    // This policy has the browser refuse any load not expressly allowed, which backs up the text
    // search above.
    EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

// Reads in binary so that line endings are compared as they are. A file that cannot be opened
// comes back as an empty string.
std::string SourceFile(const std::string& name) {
    std::ifstream in(std::string(VORNAK_SOURCE_DIR) + "/host/session/view/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ViewAssets, AreTheRepositorysSourcesAndSafeInline) {
    const std::pair<std::string_view, const char*> assets[] = {
        {ReportStyles(), "report.css"},
        {ReportLogicScript(), "report-logic.js"},
        {ReportTranscriptScript(), "report-transcript.js"},
        {ReportWaveScript(), "report-wave.js"},
        {ReportPageScript(), "report.js"}};
    for (const auto& [embedded, file] : assets) {
        // Fails when a source was edited but the assets were not embedded again.
        EXPECT_EQ(std::string(embedded), SourceFile(file)) << file << " is not what the build embedded";
        // The sources go inside script and style elements as they are, so none of these sequences
        // may occur in them, not even in a comment or a string literal.
        for (const char* closer : {"</script", "</style", "<!--"})
            EXPECT_EQ(embedded.find(closer), std::string_view::npos) << file << " holds " << closer;
    }
}

} // namespace
} // namespace vornak::view
