// What a report gathers from a finished decoding of a small bus: lanes by
// the settings, every frame's bubbles, markers by type and the transcript
// rows over their frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/Errors.h"
#include "host/view/ReportWriter.h"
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

    std::vector<std::string> ExportedLines() {
        const std::string path = testing::TempDir() + "gather-export.txt";
        dut.host->Export(path, Hexadecimal, 0, nullptr);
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
        rebuilt.push_back(rows.heads[r] + strings[rows.tails[r]]);
        for (U64 k = 0; k < rows.dataCount[r]; ++k, ++d)
            rebuilt.push_back(std::string(65, ' ') + " * " + strings[rows.dataTexts[d]]);
    }
    EXPECT_EQ(rebuilt, ExportedLines());
    ASSERT_EQ(rows.heads.size(), 4u);
    const std::vector<U64> first = {0, 2, 3, 4}, count = {2, 1, 1, 2};
    EXPECT_EQ(rows.firstFrame, first);
    EXPECT_EQ(rows.frameCount, count);
}

TEST_F(ReportGatherTest, AnInterruptStopsTheGathering) {
    try {
        GatherReport(*dut.host, {Hexadecimal, [] { return true; }});
        FAIL() << "no interrupt";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.Status(), kExitInterrupted);
    }
}

} // namespace
} // namespace vornak::view
