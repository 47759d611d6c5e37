// The transactions as data, held to the transcript that the same decoder
// writes: one transaction per transcript line, with the same text, and data
// bytes that follow the register addresses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DecoderFixture.h"
#include "host/capture/CaptureReader.h"
#include "support/TestSupport.h"
#include "trf7970a/Transactions.h"

namespace {

using trf::TransactionKind;
using trftest::FrameLog;
using trftest::Word;

std::vector<trf::Transaction> ReadAll(AnalyzerResults& results) {
    std::vector<trf::Transaction> all;
    trf::TransactionReader reader(results);
    trf::Transaction t;
    while (reader.Next(t))
        all.push_back(t);
    return all;
}

TEST(Transactions, KindsRegistersAndBytesOfAMixedPacket) {
    FrameLog log;
    // Reset FIFO, transmit with CRC, then TX length and FIFO in one continuous write.
    log.AddPacket({{0x8F}, {0x91}, {0x3D}, {0x00}, {0x30}, {0x26}, {0x01}, {0x00}});
    log.AddPacket({{0x6C}, {0x00, 0x80}, {0x00, 0x3E}});
    log.AddErrorFrame();
    log.AddPacket({{0x41}, {0x00, 0x02}});
    log.AddPacket({{0x00}, {0x21}});
    const std::vector<trf::Transaction> all = ReadAll(log);
    ASSERT_EQ(all.size(), 7u);
    struct Row {
        TransactionKind kind;
        S32 code;
        const char* name;
        std::vector<std::pair<S32, U32>> data;
    };
    const Row rows[] = {
        {TransactionKind::Command, 0x0F, "Reset", {}},
        {TransactionKind::Command, 0x11, "Transmission with CRC", {}},
        {TransactionKind::WriteContinuous,
         0x1D,
         "TX length byte1",
         {{0x1D, 0x00}, {0x1E, 0x30}, {0x1F, 0x26}, {0x1F, 0x01}, {0x1F, 0x00}}},
        {TransactionKind::ReadContinuous, 0x0C, "IRQ status", {{0x0C, 0x80}, {0x0D, 0x3E}}},
        {TransactionKind::ErrorFrame,
         -1,
         "Error: The initial (idle) state of the CLK line does not match the settings.",
         {}},
        {TransactionKind::Read, 0x01, "ISO Control", {{0x01, 0x02}}},
        {TransactionKind::Write, 0x00, "Chip Status Control", {{0x00, 0x21}}},
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        const trf::Transaction& t = all[i];
        EXPECT_EQ(t.index, i);
        EXPECT_EQ(t.kind, rows[i].kind);
        EXPECT_EQ(t.code, rows[i].code);
        EXPECT_EQ(t.name, rows[i].name);
        ASSERT_EQ(t.data.size(), rows[i].data.size());
        for (std::size_t j = 0; j < t.data.size(); ++j) {
            EXPECT_EQ(t.data[j].reg, rows[i].data[j].first);
            EXPECT_EQ(t.data[j].value, rows[i].data[j].second);
        }
        EXPECT_EQ(t.lastFrame - t.firstFrame, t.data.size());
    }
    EXPECT_EQ(all[2].data[1].Fields(), (std::vector<std::string>{"Bits of the last broken byte: 0",
                                                                 "Low Nibble of Complete Bytes: 03"}));
    EXPECT_TRUE(all[2].data[2].Fields().empty()); // the FIFO carries payload
    EXPECT_EQ(all[0].packet, all[2].packet);
    EXPECT_NE(all[3].packet, all[2].packet);
}

TEST(Transactions, ASingleAccessThatEndsItsPacketHasNoData) {
    FrameLog log;
    log.AddPacket({{0x01}});
    log.AddPacket({{0x83}});
    const std::vector<trf::Transaction> all = ReadAll(log);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].kind, TransactionKind::Write);
    EXPECT_TRUE(all[0].data.empty());
    EXPECT_EQ(all[1].name, "Software Initialization");
}

// The transaction lines of a transcript (not their data-byte lines), from the
// bytes column on: a long run of bytes pushes the text to the right.
std::vector<std::string> TranscriptLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    constexpr std::size_t kBytesColumn = 36;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '[') lines.push_back(line.substr(kBytesColumn));
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Transactions, OneForEachTranscriptLineOfTheExamples) {
    for (const char* name : {"iso15693-inventory", "iso14443a-reqa", "init-idle"}) {
        SCOPED_TRACE(name);
        const std::string capturePath = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-" + name + ".sr";
        testsupport::AnalyzerUnderTest run;
        run.host->SetCapture(vornak::ReadCapture(capturePath, vornak::ReadOptions()));
        testsupport::SpiMode mode;
        mode.cpha = 1;
        run.UseSpi(mode);
        testsupport::RunWorkerToEnd(*run.host);
        const std::vector<trf::Transaction> all = ReadAll(*run.host->GetResults());
        const std::vector<std::string> expected = TranscriptLines(
            std::string(VORNAK_SOURCE_DIR) + "/tests/golden/results/example-" + name + ".txt");
        ASSERT_EQ(all.size(), expected.size());
        // The text follows the bytes after at least one blank.
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_TRUE(EndsWith(expected[i], " " + all[i].summary)) << i << ": " << expected[i];
    }
}

} // namespace
