// The served view's parts: the pyramid's pixel columns against the edges
// counted one by one, the sizes counted before a report is made, the
// windows against the file report of the same capture, and the server's
// checks of the Host header and the token.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/session/DecodeSession.h"
#include "host/session/view/LanePyramid.h"
#include "host/session/view/PackedArray.h"
#include "host/session/view/ReportWriter.h"
#include "host/session/view/ServedReport.h"
#include "host/session/view/ViewServer.h"

namespace vornak::view {
namespace {

// A pixel as the edges themselves give it: the samples from the first whole
// sample at or after its left boundary up to the one at its right.
std::string Expected(const std::vector<U64>& edges, int initial, double start, double end, U32 width) {
    std::string codes;
    const double per = (end - start) / width;
    auto at = [](double x) { return static_cast<U64>(std::ceil(std::max(x, 0.0))); };
    for (U32 p = 0; p < width; ++p) {
        const U64 a = at(start + p * per), b = at(start + (p + 1) * per);
        const auto first = std::lower_bound(edges.begin(), edges.end(), a);
        const auto last = std::lower_bound(edges.begin(), edges.end(), b);
        const int level = initial ^ static_cast<int>((first - edges.begin()) & 1);
        const auto count = last - first;
        codes += count == 0 ? (level ? '1' : '0') : count == 1 ? '2' : '3';
    }
    return codes;
}

TEST(LanePyramid, ColumnsAgreeWithTheEdgesCountedOneByOne) {
    // Long enough for buckets of several samples; bursts of fast toggles
    // between quiet stretches, and single edges, so every code shows.
    std::vector<U64> edges;
    const U64 dense = U64{1} << 24, length = U64{1} << 25;
    for (U64 burst = 1000; burst < dense; burst += 37717) {
        for (U64 k = 0; k < 40; ++k)
            edges.push_back(burst + 3 * k);
        edges.push_back(burst + 20000);
    }
    // A stretch of a toggle every 5 samples, one every 7 after it.
    for (U64 at = dense; at < dense + (U64{1} << 20); at += 5)
        edges.push_back(at);
    for (U64 at = dense + (U64{1} << 20) + 3; at < length; at += 7)
        edges.push_back(at);
    SpooledEdges list;
    for (U64 edge : edges)
        list.Append(edge);
    list.Finish();
    const LanePyramid pyramid(list, true, length);
    ASSERT_GT(pyramid.FinestShift(), 0);
    const double bucket = std::ldexp(1.0, pyramid.FinestShift());
    struct Case {
        const char* what;
        double start, end;
        U32 width;
    };
    // Pixels a whole number of buckets wide, aligned to them: the pyramid's
    // levels answer exactly. Pixels narrower than a bucket: the edges do.
    const Case cases[] = {
        {"the whole line, 1024 pixels", 0, static_cast<double>(length), 1024},
        {"the sparse part, 1024 pixels", 0, static_cast<double>(dense), 1024},
        {"4 buckets a pixel, from a bucket's start", dense + 64 * bucket,
         dense + 64 * bucket + 4 * bucket * 1000, 1000},
        {"one bucket a pixel, across the change of pace", dense + (U64{1} << 20) - 400 * bucket,
         dense + (U64{1} << 20) + 377 * bucket, 777},
        {"under a bucket a pixel, off any boundary", dense + 1000.5, dense + 1000.5 + bucket * 300, 700},
        {"a few samples a pixel around a burst", 37717 + 900, 37717 + 1300, 60},
    };
    for (const Case& c : cases) {
        const LaneWindow w = pyramid.Window(c.start, c.end, c.width);
        ASSERT_TRUE(w.columns) << c.what;
        EXPECT_EQ(w.codes, Expected(edges, 1, c.start, c.end, c.width)) << c.what;
    }
}

// The edges are read in parts on several threads: a bucket the parts share
// joins both parts' toggles. Three edges a bucket, so that every cut
// between blocks of edges that falls inside a bucket shows.
TEST(LanePyramid, PartsReadApartJoinAtTheBucketsTheyShare) {
    std::vector<U64> edges;
    for (U64 j = 1; j <= 5000; ++j)
        for (U64 k = 0; k < 3; ++k)
            edges.push_back(16 * j + k);
    SpooledEdges list;
    list.Append(sdkhost::TransitionList(edges));
    list.Finish();
    ASSERT_GE(list.Blocks(), 8u);
    const U64 length = U64{1} << 24;
    const LanePyramid pyramid(list, false, length);
    ASSERT_EQ(pyramid.FinestShift(), 2);
    // One finest bucket a pixel, from a bucket's start.
    const double start = 16, end = 16 * 5001;
    const U32 width = static_cast<U32>((end - start) / 4);
    const LaneWindow w = pyramid.Window(start, end, width);
    ASSERT_TRUE(w.columns);
    EXPECT_EQ(w.codes, Expected(edges, 0, start, end, width));
    // And from the coarser levels: all of them in the first pixel, then the
    // level after them, 2^18 samples a pixel.
    const double coarse = std::ldexp(1.0, 18);
    EXPECT_EQ(pyramid.Window(0, coarse * 40, 40).codes, "3" + std::string(39, '0'));
}

TEST(LanePyramid, FewEdgesComeAsThemselvesWithTheLevelBefore) {
    const std::vector<U64> edges = {10, 500, 501, 9000, 70000};
    SpooledEdges list;
    list.Append(sdkhost::TransitionList(edges));
    list.Finish();
    const LanePyramid pyramid(list, false, 100000);
    LaneWindow w = pyramid.Window(400.5, 9000, 1000);
    EXPECT_FALSE(w.columns);
    EXPECT_EQ(w.initial, 1); // past the edge at 10
    EXPECT_EQ(w.edges, (std::vector<U64>{500, 501}));
    w = pyramid.Window(-50, 200000, 1000);
    EXPECT_EQ(w.initial, 0);
    EXPECT_EQ(w.edges, edges);
}

TEST(PackedSize, CountsWhatPackValuesWrites) {
    const std::vector<std::vector<U64>> cases = {{},
                                                 {5},
                                                 {7, 7},
                                                 {7, 7, 7},
                                                 {1, 2, 2, 2, 2, 3, 3},
                                                 {300, 300, 300, 1ull << 40, 0, 0, 0, 0},
                                                 {0, 127, 128, 16383, 16384}};
    for (const std::vector<U64>& values : cases) {
        PackedSize size;
        for (U64 v : values)
            size.Add(v);
        const PackedArray packed = PackValues(values);
        EXPECT_EQ((size.Bytes() + 2) / 3 * 4, packed.base64.size()) << values.size() << " values";
    }
}

// The bundled examples decoded as the command decodes them.
struct Decoded {
    explicit Decoded(const std::string& example, const SettingsOptions& settings = {})
        : session(std::string(VORNAK_BIN_DIR) + "/libvornak.so") {
        const std::string capture = std::string(VORNAK_SOURCE_DIR) + "/examples/" + example;
        const ReadOptions read;
        const RangeOptions range;
        const std::optional<U64> trigger;
        PrepareSession(session, {capture, read, range, settings, trigger});
        session.Run(false);
    }
    DecodeSession session;
};

const char* const kExamples[] = {"trf7970a-iso14443a-reqa.sr", "trf7970a-iso15693-inventory.sr",
                                 "trf7970a-init-idle.vcd"};

TEST(PageSize, CountedBeforeGatheringIsNeverMoreThanTheData) {
    for (const char* example : kExamples) {
        Decoded d(example);
        const std::size_t least = LeastPageDataBytes(d.session.Host());
        const std::size_t actual = ReportDataJson(GatherReport(d.session.Host(), {})).size();
        EXPECT_LE(least, actual) << example;
        EXPECT_GT(least, actual / 10) << example; // and not so low as to refuse nothing
    }
}

TEST(ServedReport, AWindowOfTheWholeCaptureShowsWhatTheFileReportShows) {
    Decoded d("trf7970a-iso14443a-reqa.sr");
    const ReportData file = GatherReport(d.session.Host(), {});
    ServedReport served(d.session.Host(), {});
    served.Wait();
    const nlohmann::json summary = nlohmann::json::parse(served.Summary());
    const double end = summary["end"];
    const nlohmann::json w = nlohmann::json::parse(served.Window(0, end, 4000));
    EXPECT_EQ(w["frameBase"], 0);
    const nlohmann::json& frames = w["frames"];
    ASSERT_FALSE(frames.contains("columns"));
    EXPECT_EQ(frames["start"]["n"], file.frames.starts.size());
    EXPECT_EQ(frames["start"]["d"], PackDeltas(file.frames.starts).base64);
    // Every frame's bubbles, lane by lane, as the file report has them.
    ASSERT_EQ(frames["bubbles"].size(), file.frames.bubbles.size());
    for (std::size_t b = 0; b < file.frames.bubbles.size(); ++b) {
        EXPECT_EQ(frames["bubbles"][b]["lane"], file.frames.bubbles[b].first);
        EXPECT_EQ(frames["bubbles"][b]["lists"]["n"], file.frames.bubbles[b].second.size());
    }
    // The lanes: the edges themselves, the same as the file's.
    for (std::size_t i = 0; i < file.lanes.size(); ++i) {
        const sdkhost::CaptureLine& line = file.capture->lines[file.lanes[i].captureLine];
        ASSERT_TRUE(w["lanes"][i].contains("edges")) << i;
        EXPECT_EQ(w["lanes"][i]["edges"]["d"], PackDeltas(line.transitions.ToVector()).base64) << i;
    }
    EXPECT_EQ(nlohmann::json::parse(served.RfRows(0, 100))["items"].size(), file.rf.size());
}

TEST(ServedReport, SearchKeepsTheRowsHoldingTheTextAndPagesThroughThem) {
    Decoded d("trf7970a-iso15693-inventory.sr");
    ServedReport served(d.session.Host(), {});
    served.Wait();
    const nlohmann::json all = nlohmann::json::parse(served.Rows("", 0, 100000));
    const nlohmann::json hit = nlohmann::json::parse(served.Rows("  FIFO ", 0, 100000));
    EXPECT_EQ(hit["query"], "fifo");
    ASSERT_GT(hit["shown"], 0);
    EXPECT_LT(hit["shown"], all["shown"]);
    // Each transaction kept holds the text in one of its lines, and every
    // transaction that holds it is kept.
    std::map<U64, std::string> text;
    for (const auto& item : all["items"])
        text[item["tx"]] += item.contains("head")
                                ? item["head"].get<std::string>() + item["tail"].get<std::string>()
                                : item["data"].get<std::string>();
    std::set<U64> kept;
    for (const auto& item : hit["items"])
        kept.insert(item["tx"].get<U64>());
    for (const auto& [tx, lines] : text) {
        std::string lower = lines;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(kept.count(tx) == 1, lower.find("fifo") != std::string::npos) << tx;
    }
    // A page further on starts where the first left off.
    const nlohmann::json later = nlohmann::json::parse(served.Rows("fifo", 3, 2));
    EXPECT_EQ(later["items"][0], hit["items"][3]);
    EXPECT_EQ(later["items"][1], hit["items"][4]);
}

// The served rows, made block by block, against the file report's, made in
// one walk: every line, every row's frames and RF frames, the row of every
// frame and the rows of every RF frame, for the transcript and the CSV, with
// blocks of a few frames (many per packet run) and of the default size.
TEST(ServedReport, RowsByBlockAreTheRowsOfOneWalk) {
    SettingsOptions csv;
    csv.channels.miso = "none";
    for (const char* example : kExamples)
        for (const SettingsOptions& settings : {SettingsOptions{}, csv}) {
            const std::string name =
                std::string(example) + (settings.channels.miso == "none" ? " (CSV)" : "");
            Decoded d(example, settings);
            const ReportData file = GatherReport(d.session.Host(), {});
            const TranscriptRows& rows = file.transcript;
            const std::vector<std::string>& texts = file.strings.Strings();
            nlohmann::json lines = nlohmann::json::array();
            std::vector<U64> dataStart{0};
            for (std::size_t r = 0; r < rows.heads.size(); ++r) {
                lines.push_back({{"tx", r}, {"head", rows.heads.Text(r)}, {"tail", texts[rows.tails[r]]}});
                for (U64 k = 0; k < rows.dataCount[r]; ++k)
                    lines.push_back({{"tx", r}, {"data", texts[rows.dataTexts[dataStart.back() + k]]}});
                dataStart.push_back(dataStart.back() + rows.dataCount[r]);
            }
            std::vector<nlohmann::json> answers;
            for (const U64 blockFrames : {U64{3}, U64{0}}) {
                ReportOptions options;
                options.rowBlockFrames = blockFrames;
                ServedReport served(d.session.Host(), options);
                served.Wait();
                const std::string at = name + ", blocks of " + std::to_string(blockFrames);
                const nlohmann::json all = nlohmann::json::parse(served.Rows("", 0, 100000));
                ASSERT_EQ(all["lines"], rows.heads.size()) << at;
                EXPECT_EQ(all["items"], lines) << at;
                for (std::size_t r = 0; r < rows.heads.size(); ++r) {
                    const nlohmann::json select = nlohmann::json::parse(served.Select(r, ""));
                    EXPECT_EQ(select["firstFrame"], rows.firstFrame[r]) << at << " row " << r;
                    EXPECT_EQ(select["frameCount"], rows.frameCount[r]) << at << " row " << r;
                    EXPECT_EQ(select["display"], r + dataStart[r]) << at << " row " << r;
                }
                nlohmann::json answer = nlohmann::json::array();
                for (std::size_t f = 0; f < file.frames.starts.size(); ++f)
                    answer.push_back(nlohmann::json::parse(served.RowOfFrame(f, "fifo")));
                for (std::size_t f = 0; f < file.rf.size(); ++f)
                    answer.push_back(nlohmann::json::parse(served.PickRf(f, "fifo")));
                answer.push_back(nlohmann::json::parse(served.Rows("fifo", 0, 100000)));
                answers.push_back(std::move(answer));
            }
            EXPECT_EQ(answers[0], answers[1]) << name;
        }
}

TEST(ViewServer, AnswersItsOwnHostAndTokenOnly) {
    struct HostCase {
        const char* host;
        bool allowed;
    };
    const HostCase hosts[] = {{"127.0.0.1:8123", true},
                              {"localhost:8123", true},
                              {"127.0.0.1:81230", false},
                              {"127.0.0.1", false},
                              {"evil.example:8123", false},
                              {"localhost.evil.example:8123", false},
                              {"127.0.0.1:8123.evil.example", false},
                              {"", false},
                              {"LOCALHOST:8123 ", false}};
    for (const HostCase& c : hosts)
        EXPECT_EQ(HostAllowed(c.host, 8123), c.allowed) << c.host;
    const std::string token = RandomToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, RandomToken());
    struct PathCase {
        std::string path;
        bool carries;
    };
    const PathCase paths[] = {
        {"/" + token + "/", true},   {"/" + token + "/api/window", true},  {"/" + token, false},
        {"/" + token + "x/", false}, {"/" + token.substr(1) + "/", false}, {"/api/summary", false},
        {"//" + token + "/", false}, {"/x" + token + "/", false}};
    for (const PathCase& c : paths)
        EXPECT_EQ(PathCarries(c.path, token), c.carries) << c.path;
}

} // namespace
} // namespace vornak::view
