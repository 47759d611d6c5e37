// What a report gathers from a finished decoding of a small bus: lanes by
// the settings, every frame's bubbles, markers by type, the transcript rows
// over their frames and transactions, and the RF frames those carried.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>

#include "host/cli/ExitStatus.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/session/DecodeSession.h"
#include "host/session/view/ReportWriter.h"
#include "host/session/view/TranscriptMap.h"
#include "support/TestSupport.h"

namespace vornak::view {
namespace {

using testsupport::AnalyzerUnderTest;
using testsupport::SpiWaveform;

class ReportGatherTest : public testing::Test {
  protected:
    void SetUp() override {
        SpiWaveform bus;
        bus.Packet({0x01, 0x21});                // frames 0, 1: a single write to ISO Control
        bus.Packet({0x83});                      // frame 2: a command
        bus.ClockEdge().Gap(8);                  // the clock left away from its idle level...
        bus.Select().Gap(16).Deselect().Gap(16); // ...makes this window an error frame, 3
        bus.ClockEdge().Gap(8);
        bus.Packet({0x41, 0x00}, {0x00, 0x21}); // frames 4, 5: a single read
        capture = bus.Build(32, 24000000);
        dut.host->SetCapture(capture);
        dut.UseSpi(bus.Mode());
        // Loading the saved record announces the channels as the dialog does.
        dut.host->LoadSettings(dut.host->SaveSettings());
        testsupport::RunWorkerToEnd(*dut.host);
    }

    std::vector<std::string> ExportedLines(DisplayBase base = Hexadecimal) {
        const std::string path = testing::TempDir() + "gather-export.txt";
        dut.host->Export(path, base, 0, nullptr);
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::remove(path.c_str());
        return lines;
    }

    AnalyzerUnderTest dut;
    std::shared_ptr<sdkhost::Capture> capture;
};

TEST_F(ReportGatherTest, LanesFollowTheSettingsWithTheCapturesNames) {
    const ReportData data = GatherReport(*dut.host, {});
    ASSERT_EQ(data.lanes.size(), 4u);
    const char* lines[] = {"MOSI", "MISO", "CLOCK", "ENABLE"};
    const char* names[] = {"MOSI", "MISO", "CLK", "CS"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data.lanes[i].line, lines[i]);
        EXPECT_EQ(data.capture->lines[data.lanes[i].captureLine].name, names[i]);
    }
    EXPECT_EQ(data.summary.sampleRate, 24000000u);
    EXPECT_EQ(data.summary.frames, 6u);
    EXPECT_EQ(data.summary.errorFrames, 1u);
    EXPECT_FALSE(data.summary.settings.empty());
}

TEST_F(ReportGatherTest, EveryFrameCarriesTheBubblesOfItsDataLanes) {
    const ReportData data = GatherReport(*dut.host, {Decimal, nullptr});
    ASSERT_EQ(data.frames.bubbles.size(), 2u);
    const auto& strings = data.strings.Strings();
    const auto& lists = data.strings.Lists();
    for (const auto& [lane, perFrame] : data.frames.bubbles) {
        ASSERT_EQ(perFrame.size(), 6u);
        for (U64 f = 0; f < 6; ++f) {
            std::vector<std::string> shown;
            for (U32 s : lists[perFrame[f]])
                shown.push_back(strings[s]);
            EXPECT_EQ(shown, dut.host->Bubble(f, data.lanes[lane].channel, Decimal)) << "frame " << f;
        }
    }
    EXPECT_EQ(data.frames.flags[3] & DISPLAY_AS_ERROR_FLAG, DISPLAY_AS_ERROR_FLAG);
}

TEST_F(ReportGatherTest, MarkersAreGroupedByTypeOnTheClockLane) {
    const ReportData data = GatherReport(*dut.host, {});
    U64 arrows = 0, errors = 0;
    for (const ReportMarkers& group : data.markers) {
        EXPECT_EQ(data.lanes[static_cast<std::size_t>(group.lane)].line, "CLOCK");
        EXPECT_TRUE(std::is_sorted(group.samples.begin(), group.samples.end()));
        (group.type == AnalyzerResults::ErrorSquare ? errors : arrows) += group.samples.size();
    }
    EXPECT_EQ(arrows, 5u * 8u); // every sampling edge of the five words
    EXPECT_EQ(errors, 1u);
}

TEST_F(ReportGatherTest, TranscriptRowsAreTheExportsLinesOverTheirFrames) {
    const ReportData data = GatherReport(*dut.host, {});
    const TranscriptRows& rows = data.transcript;
    ASSERT_EQ(rows.format, TranscriptFormat::Transcript);
    // Put together again, the rows give back the export line by line.
    std::vector<std::string> rebuilt;
    const auto& strings = data.strings.Strings();
    for (std::size_t r = 0, d = 0; r < rows.heads.size(); ++r) {
        rebuilt.push_back(rows.heads.Text(r) + strings[rows.tails[r]]);
        for (U64 k = 0; k < rows.dataCount[r]; ++k, ++d)
            rebuilt.push_back(std::string(65, ' ') + " * " + strings[rows.dataTexts[d]]);
    }
    EXPECT_EQ(rebuilt, ExportedLines());
    ASSERT_EQ(rows.heads.size(), 4u);
    const std::vector<U64> first = {0, 2, 3, 4}, count = {2, 1, 1, 2};
    EXPECT_EQ(rows.firstFrame, first);
    EXPECT_EQ(rows.frameCount, count);
    EXPECT_EQ(rows.transaction, (std::vector<S64>{0, 1, 2, 3}));
    EXPECT_TRUE(data.rf.empty()); // nothing was sent: no transmit command
}

// Without MISO the plug-in exports its CSV, and the rows are its lines: the
// header, then every frame but the error frame, each over its own frame.
TEST_F(ReportGatherTest, CsvRowsAreTheExportsLinesWhenADataLineIsUnassigned) {
    dut.Settings().mMisoChannel = UNDEFINED_CHANNEL;
    dut.host->LoadSettings(dut.host->SaveSettings());
    testsupport::RunWorkerToEnd(*dut.host);
    const ReportData data = GatherReport(*dut.host, {Decimal, nullptr});
    const TranscriptRows& rows = data.transcript;
    ASSERT_EQ(rows.format, TranscriptFormat::Csv);
    std::vector<std::string> rebuilt;
    for (std::size_t r = 0; r < rows.heads.size(); ++r) {
        EXPECT_EQ(rows.dataCount[r], 0u);
        rebuilt.push_back(rows.heads.Text(r) + data.strings.Strings()[rows.tails[r]]);
    }
    EXPECT_EQ(rebuilt, ExportedLines(Decimal));
    EXPECT_EQ(rows.firstFrame, (std::vector<U64>{0, 0, 1, 2, 4, 5}));
    EXPECT_EQ(rows.frameCount, (std::vector<U64>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(rows.transaction, (std::vector<S64>{-1, 0, 0, 1, 3, 3}));
}

TEST_F(ReportGatherTest, AnInterruptStopsTheGathering) {
    try {
        GatherReport(*dut.host, {Hexadecimal, [] { return true; }});
        FAIL() << "no interrupt";
    } catch (const CommandError& e) {
        EXPECT_EQ(vornak::ExitStatusOf(e), kExitInterrupted);
    }
}

class ReportGatherExample : public testing::Test {
  protected:
    void SetUp() override {
        session.Open(std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso15693-inventory.sr",
                     ReadOptions{});
        ApplySettings(session, SettingsOptions{});
        session.Run(false);
        data = GatherReport(session.Host(), {});
    }

    const std::string& Text(U32 index) const { return data.strings.Strings()[index]; }
    std::vector<std::string> List(U32 index) const {
        std::vector<std::string> texts;
        for (U32 s : data.strings.Lists()[index])
            texts.push_back(Text(s));
        return texts;
    }
    // The rows of the transactions that carried an RF frame, in order.
    std::vector<std::size_t> RowsOf(const ReportRfFrame& frame) const {
        std::vector<std::size_t> rows;
        for (std::size_t r = 0; r < data.transcript.transaction.size(); ++r)
            for (U64 t : frame.transactions)
                if (data.transcript.transaction[r] == static_cast<S64>(t)) rows.push_back(r);
        return rows;
    }

    DecodeSession session{std::string(VORNAK_BIN_DIR) + "/libvornak.so"};
    ReportData data;
};

TEST_F(ReportGatherExample, TheInventoryAndItsAnswerAreTheRfFrames) {
    ASSERT_EQ(data.rf.size(), 2u);
    EXPECT_EQ(data.summary.rfFrames, 2u);
    const ReportRfFrame& tx = data.rf[0];
    const ReportRfFrame& rx = data.rf[1];
    EXPECT_EQ(tx.direction, rf::Direction::Tx);
    EXPECT_EQ(Text(tx.protocol), "ISO15693");
    EXPECT_EQ(Text(tx.bytes), "26 01 00");
    EXPECT_EQ(Text(tx.summary), "Inventory (1 slot)");
    EXPECT_EQ(rx.direction, rf::Direction::Rx);
    EXPECT_EQ(Text(rx.bytes), "00 00 6D A7 39 58 11 02 07 E0"); // 10 bytes
    EXPECT_EQ(Text(rx.summary).rfind("Inventory response: UID E0 07 02 11 58 39 A7 6D", 0), 0u);
    for (const ReportRfFrame* frame : {&tx, &rx}) {
        EXPECT_TRUE(List(frame->errors).empty());
        EXPECT_LT(frame->start, frame->end);
    }
    EXPECT_LT(tx.end, rx.start);
}

// The rows an RF frame names are the register traffic that made it, from
// the transmit command to the FIFO load for the request, from the interrupt
// to the FIFO read for the answer; the frame spans their frames.
TEST_F(ReportGatherExample, RfFramesNameTheTranscriptRowsThatCarriedThem) {
    const TranscriptRows& rows = data.transcript;
    ASSERT_EQ(data.rf.size(), 2u);
    const char* ends[2][2] = {
        {"Command( 0x11 /*Transmission with CRC*/ )", "WriteCont( 0x1D /*TX length byte1*/"},
        {"ReadCont( 0x0C /*IRQ status*/ ) => [40 3E]", "ReadCont( 0x1F /*FIFO I/O register*/"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const ReportRfFrame& frame = data.rf[i];
        const std::vector<std::size_t> found = RowsOf(frame);
        ASSERT_GE(found.size(), 2u) << "RF frame " << i;
        ASSERT_EQ(found.size(), frame.transactions.size()) << "RF frame " << i;
        const std::size_t first = found.front(), last = found.back();
        EXPECT_NE(Text(rows.tails[first]).find(ends[i][0]), std::string::npos) << Text(rows.tails[first]);
        EXPECT_NE(Text(rows.tails[last]).find(ends[i][1]), std::string::npos) << Text(rows.tails[last]);
        EXPECT_EQ(data.frames.starts[rows.firstFrame[first]], frame.start) << "RF frame " << i;
        EXPECT_EQ(data.frames.ends[rows.firstFrame[last] + rows.frameCount[last] - 1], frame.end)
            << "RF frame " << i;
    }
}

// Every line of this transcript is a transaction: they pair in order, and
// the transactions' frames are those the walk itself gives each line, its
// first and one more per data byte.
TEST_F(ReportGatherExample, TranscriptLinesPairWithTheTransactions) {
    const TranscriptRows& rows = data.transcript;
    std::vector<S64> expected(rows.heads.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(rows.transaction, expected);
    StringTable scratch;
    const std::optional<TranscriptRows> walked = TranscriptRowsOf(
        {*session.Host().GetResults(), data.summary.trigger, data.summary.sampleRate, {}, nullptr}, scratch);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(walked->transaction, std::vector<S64>(rows.heads.size(), -1));
    EXPECT_EQ(rows.firstFrame, walked->firstFrame);
    EXPECT_EQ(rows.frameCount, walked->frameCount);
    EXPECT_EQ(rows.dataCount, walked->dataCount);
}

} // namespace
} // namespace vornak::view
