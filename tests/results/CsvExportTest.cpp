// The CSV export, written when one of the data lines is unassigned.
#include <AnalyzerHelpers.h>

#include "support/ResultsFixture.h"

namespace resultstest {
namespace {

const std::string kHeader = "Time [s],Packet ID,MOSI,MISO\n";

// Builds the expected time with AnalyzerHelpers at the fixture's sample rate, so these tests pin
// the layout of a row and leave the time digits to the helper.
std::string Time(U64 sample, U64 trigger) {
    char text[128];
    AnalyzerHelpers::GetTimeString(sample, trigger, kRate, text, 128);
    return text;
}

class CsvExport : public ResultsTest {};

TEST_F(CsvExport, RowsNameTheirPacketAndLeaveTheUnassignedLineEmpty) {
    Assign(true, false);
    SetTrigger(1000);
    for (U64 p = 0; p < 3; ++p)
        AddPacket({{p * 1000, 0x80}});
    // Both words are in the frames, but MISO is unassigned, so 0x55 must not appear and each row
    // ends in its comma. The two frames share packet ID 3.
    AddPacket({{5000, 0x01, 0x55}, {5200, 0x21, 0x55}});
    EXPECT_EQ(Export(), kHeader + Time(0, 1000) + ",0,0x80,\n" + Time(1000, 1000) + ",1,0x80,\n" +
                            Time(2000, 1000) + ",2,0x80,\n" + Time(5000, 1000) + ",3,0x01,\n" +
                            Time(5200, 1000) + ",3,0x21,\n");
}

TEST_F(CsvExport, MisoOnlyFillsTheLastField) {
    Assign(false, true);
    AddPacket({{240, 0x00, 0x05}});
    EXPECT_EQ(Export(), kHeader + Time(240, 0) + ",0,,0x05\n");
}

TEST_F(CsvExport, FramesInNoPacketLeaveThePacketFieldEmpty) {
    // Without an enable line the worker never closes a packet after its first.
    Assign(true, false);
    // No ClosePacket follows, so the frames belong to no packet and two commas meet after the
    // time.
    AddFrame(100, 0x8F, 0, 0x02);
    AddFrame(300, 0x91, 0, 0x00);
    EXPECT_EQ(Export(), kHeader + Time(100, 0) + ",,0x8F,\n" + Time(300, 0) + ",,0x91,\n");
}

TEST_F(CsvExport, ErrorFramesGiveNoRow) {
    Assign(true, false);
    AddErrorFrame(10, 90);
    AddPacket({{100, 0x83}});
    AddErrorFrame(200, 290);
    AddErrorFrame(300, 390);
    AddPacket({{400, 0x80}});
    // The error frames join the packets closed after them.
    EXPECT_EQ(Export(), kHeader + Time(100, 0) + ",0,0x83,\n" + Time(400, 0) + ",1,0x80,\n");
}

TEST_F(CsvExport, DisplayBaseShapesTheNumbers) {
    Assign(true, false);
    AddPacket({{0, 0x21}});
    char number[128];
    AnalyzerHelpers::GetNumberString(0x21, Decimal, 8, number, 128);
    EXPECT_EQ(Export(Decimal), kHeader + Time(0, 0) + ",0," + number + ",\n");
}

TEST_F(CsvExport, EmptyCapturesGiveTheHeaderAlone) {
    Assign(true, false);
    EXPECT_EQ(Export(), kHeader);
    AddErrorFrame(10, 90);
    // A closed packet holding nothing but an error frame still adds no row.
    ClosePacket();
    EXPECT_EQ(Export(), kHeader);
}

TEST_F(CsvExport, FileNameAndExportTypeDoNotChooseTheFormat) {
    Assign(true, false);
    AddPacket({{0, 0x21}});
    const std::string path = ::testing::TempDir() + "results_choice.txt";
    // The .txt name and type 7 go in to show that neither matters; the callback returns false,
    // which lets the export run on to its end.
    ASSERT_TRUE(Host().Export(path, Hexadecimal, 7, [](U64, U64) { return false; }));
    EXPECT_EQ(ReadFile(path).substr(0, kHeader.size()), kHeader);
    std::remove(path.c_str());
}

TEST_F(CsvExport, CancelKeepsTheRowJustReported) {
    Assign(true, false);
    AddPacket({{0, 0x01}, {100, 0x02}, {200, 0x03}});
    U64 calls = 0;
    bool finished = true;
    // The callback asks to stop at its second call, when the row of sample 100 is already written;
    // the row of sample 200 never is.
    EXPECT_EQ(Export(Hexadecimal, 2, &calls, &finished),
              kHeader + Time(0, 0) + ",0,0x01,\n" + Time(100, 0) + ",0,0x02,\n");
    EXPECT_EQ(calls, 2u);
    EXPECT_FALSE(finished);
}

} // namespace
} // namespace resultstest
