// The transactions as data, held to the transcript that the same decoder
// writes: one transaction per transcript line, with the same text, and data
// bytes that follow the register addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>

#include "DecoderFixture.h"
#include "host/capture/CaptureReader.h"
#include "support/TestSupport.h"
#include "trf7970a/Transactions.h"

namespace {

using trf::TransactionKind;
using trftest::FrameLog;
using trftest::Word;

// The reader fills the same Transaction on each pass, and push_back stores a copy, so reusing t
// does not disturb those already collected. The loop ends when Next returns false.
std::vector<trf::Transaction> ReadAll(AnalyzerResults& results) {
    std::vector<trf::Transaction> all;
    trf::TransactionReader reader(results);
    trf::Transaction t;
    while (reader.Next(t))
        all.push_back(t);
    return all;
}

// A packet's address word holds its meaning in its bits: 0x80 marks a command, 0x40 a read, 0x20 a
// continuous access, and the low five bits give the command code or register. So 0x8F is command
// 0x0F, and 0x3D (0x20 + 0x1D) is a continuous write starting at register 0x1D.
TEST(Transactions, KindsRegistersAndBytesOfAMixedPacket) {
    FrameLog log;
    // Reset FIFO, transmit with CRC, then TX length and FIFO in one continuous write.
    log.AddPacket({{0x8F}, {0x91}, {0x3D}, {0x00}, {0x30}, {0x26}, {0x01}, {0x00}});
    // The second value of a word is what the chip sends back, and a read takes its data from
    // there: 0x6C is 0x40 + 0x20 + 0x0C, and the two replies 0x80 and 0x3E land in registers 0x0C
    // and 0x0D.
    log.AddPacket({{0x6C}, {0x00, 0x80}, {0x00, 0x3E}});
    log.AddErrorFrame();
    log.AddPacket({{0x41}, {0x00, 0x02}});
    log.AddPacket({{0x00}, {0x21}});
    const std::vector<trf::Transaction> all = ReadAll(log);
    // Three transactions come from the first packet, since commands can precede an access under
    // one chip select, and one comes from each of the four entries after it. The assertion also
    // keeps the loop below within rows.
    ASSERT_EQ(all.size(), 7u);
    struct Row {
        TransactionKind kind;
        S32 code;
        const char* name;
        std::vector<std::pair<S32, U32>> data;
    };
    // A continuous access moves up one register per byte until it reaches the FIFO at 0x1F, where
    // it stays: the five bytes after 0x3D go to 0x1D, 0x1E, then 0x1F three times. The error frame
    // has no register, hence code -1 and no data.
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
        // lastFrame is inclusive, and the address or command word takes one frame ahead of the
        // data. The continuous write spans six frames for five data bytes, a difference of 5; a
        // command or an error frame gives 0.
        EXPECT_EQ(t.lastFrame - t.firstFrame, t.data.size());
    }
    // 0x30 in register 0x1E splits into a low nibble of 3 for the complete bytes and no broken
    // bits, which agrees with the three bytes written to the FIFO.
    EXPECT_EQ(all[2].data[1].Fields(), (std::vector<std::string>{"Bits of the last broken byte: 0",
                                                                 "Low Nibble of Complete Bytes: 03"}));
    EXPECT_TRUE(all[2].data[2].Fields().empty()); // the FIFO carries payload
    // The reset command and the FIFO write share a chip-select window and so a packet number; the
    // status read opens a new one.
    EXPECT_EQ(all[0].packet, all[2].packet);
    EXPECT_NE(all[3].packet, all[2].packet);
}

// An address word with nothing after it still makes a transaction, so code that uses data must
// allow for an empty vector even on a write.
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
    // A file that cannot be opened yields no lines rather than an error here; the caller's
    // comparison of sizes then fails.
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    // substr throws if a line that starts with '[' is shorter than this, so the column has to
    // match the layout of the golden transcripts.
    constexpr std::size_t kBytesColumn = 36;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '[') lines.push_back(line.substr(kBytesColumn));
    return lines;
}

// The length test must come first: the sizes are unsigned, and the subtraction would wrap if end
// were longer than text.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The examples' frames, as the worker leaves them.
struct Example {
    testsupport::AnalyzerUnderTest run;
    // The capture and the SPI settings have to be in place before the worker runs. It runs to its
    // end here, so Results() gives a finished set of frames.
    explicit Example(const char* name) {
        const std::string capturePath = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-" + name + ".sr";
        run.host->SetCapture(vornak::ReadCapture(capturePath, vornak::ReadOptions()));
        testsupport::SpiMode mode;
        mode.cpha = 1;
        run.UseSpi(mode);
        testsupport::RunWorkerToEnd(*run.host);
    }
    // The results are reached through the host held in run, so the Example has to stay alive while
    // the reference is in use.
    AnalyzerResults& Results() { return *run.host->GetResults(); }
};

// Each name selects both a capture under examples and a golden transcript under
// tests/golden/results; a new entry needs the two files.
const char* const kExamples[] = {"iso15693-inventory", "iso14443a-reqa", "init-idle"};

// Where the decoder's packets begin: the first frame, a first word, the
// frame after a last word.
std::vector<U64> PacketStarts(const AnalyzerResults& results) {
    std::vector<U64> starts;
    const U64 count = results.GetNumFrames();
    // Testing f == 0 first keeps f - 1 from wrapping below zero.
    for (U64 f = 0; f < count; ++f)
        if (f == 0 || results.GetFrame(f).HasFlag(FRAME_FLAG_PACKET_FIRST) ||
            results.GetFrame(f - 1).HasFlag(FRAME_FLAG_PACKET_LAST))
            starts.push_back(f);
    // The frame count closes the list as an end marker, so neighbouring entries bound a packet:
    // packets of 2, 1 and 3 frames give 0, 2, 3, 6. Without frames the list is just 0.
    starts.push_back(count);
    return starts;
}

TEST(Transactions, OneForEachTranscriptLineOfTheExamples) {
    for (const char* name : kExamples) {
        SCOPED_TRACE(name);
        Example example(name);
        const std::vector<trf::Transaction> all = ReadAll(example.Results());
        const std::vector<std::string> expected = TranscriptLines(
            std::string(VORNAK_SOURCE_DIR) + "/tests/golden/results/example-" + name + ".txt");
        ASSERT_EQ(all.size(), expected.size());
        // The text follows the bytes after at least one blank.
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_TRUE(EndsWith(expected[i], " " + all[i].summary)) << i << ": " << expected[i];
    }
}

// Read in stretches cut where packets begin (at every one, or every few),
// each numbered from 0, the run's transactions come out: the same frames,
// packets, kinds, names, bytes and summaries.
TEST(Transactions, StretchesCutWherePacketsBeginHoldTheRunsTransactions) {
    for (const char* name : kExamples) {
        Example example(name);
        AnalyzerResults& results = example.Results();
        const std::vector<trf::Transaction> whole = ReadAll(results);
        const std::vector<U64> starts = PacketStarts(results);
        for (const std::size_t every : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            SCOPED_TRACE(std::string(name) + ", cut every " + std::to_string(every) + " packets");
            std::vector<trf::Transaction> joined;
            U64 read = 0;
            for (std::size_t i = 0; i + 1 < starts.size(); i += every) {
                // The end is exclusive and clamped to the closing frame count, so a last group
                // with fewer packets still ends properly. With starts 0, 2, 3, 6 and a cut every 2
                // packets, the stretches are 0 to 3 and 3 to 6.
                const U64 first = starts[i], end = starts[std::min(i + every, starts.size() - 1)];
                // The callback takes packet numbers from the results of the whole run, which lets
                // the numbers of a stretch be compared with those of the full reading below.
                trf::TransactionReader reader(results, first, end, [&results](U64 frame) {
                    return results.GetPacketContainingFrameSequential(frame);
                });
                trf::Transaction t;
                for (U64 index = 0; reader.Next(t); ++index) {
                    EXPECT_EQ(t.index, index);
                    // Shifts the stretch's own number to its place in the run. With 7 transactions
                    // joined before this stretch, its third has index 2 while joined holds 9, so 7
                    // is added and it becomes 9.
                    t.index += joined.size() - index;
                    joined.push_back(t);
                }
                // FramesRead gives a position in the run, not a count from the start of the
                // stretch: reading frames 3 to 6 ends at 6.
                EXPECT_EQ(reader.FramesRead(), end);
                read = reader.FramesRead();
            }
            // The last stretch must have reached the end of the run; otherwise trailing frames
            // could go unread without a transaction to show it.
            EXPECT_EQ(read, results.GetNumFrames());
            ASSERT_EQ(joined.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) {
                SCOPED_TRACE(i);
                const trf::Transaction &a = joined[i], &b = whole[i];
                EXPECT_EQ(a.index, b.index);
                EXPECT_EQ(a.packet, b.packet);
                EXPECT_EQ(std::make_pair(a.firstFrame, a.lastFrame),
                          std::make_pair(b.firstFrame, b.lastFrame));
                EXPECT_EQ(std::make_pair(a.startSample, a.endSample),
                          std::make_pair(b.startSample, b.endSample));
                EXPECT_EQ(a.kind, b.kind);
                EXPECT_EQ(a.code, b.code);
                EXPECT_EQ(a.name, b.name);
                EXPECT_EQ(a.summary, b.summary);
                ASSERT_EQ(a.data.size(), b.data.size());
                for (std::size_t j = 0; j < a.data.size(); ++j)
                    EXPECT_EQ(std::make_tuple(a.data[j].frame, a.data[j].reg, a.data[j].value),
                              std::make_tuple(b.data[j].frame, b.data[j].reg, b.data[j].value));
            }
        }
    }
}

// A decoder that makes only the summaries of transactions' first steps
// takes the very steps of one that makes every text, with those summaries.
TEST(Transactions, TheSummaryOnlyDecoderStepsAsTheFullOne) {
    for (const char* name : kExamples) {
        SCOPED_TRACE(name);
        Example example(name);
        // Two separate decoders walk the same results, so neither can pick up state left by the
        // other; the choice of texts is made before the walk starts.
        TransactionDecoder full, summaries;
        summaries.MakeTexts(TransactionDecoder::Texts::FirstStepSummary);
        const std::vector<trftest::StepRecord> a = trftest::Walk(example.Results(), full);
        const std::vector<trftest::StepRecord> b = trftest::Walk(example.Results(), summaries);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a[i].step, b[i].step);
            EXPECT_EQ(std::make_tuple(a[i].currentFrame, a[i].nextFrame, a[i].transactionFirstFrame,
                                      a[i].transactionLength),
                      std::make_tuple(b[i].currentFrame, b[i].nextFrame, b[i].transactionFirstFrame,
                                      b[i].transactionLength));
            // Summaries are compared for the steps that open a transaction. For data bytes the
            // second decoder is not asked to make one, so a difference there is no failure; the
            // step and frame positions above are compared for all steps.
            switch (a[i].step) {
            case DecodeStep::StepCommand:
            case DecodeStep::StepReadAddress:
            case DecodeStep::StepWriteAddress:
            case DecodeStep::StepError:
                EXPECT_EQ(a[i].summary, b[i].summary);
                break;
            case DecodeStep::StepNone:
            case DecodeStep::StepReadData:
            case DecodeStep::StepWriteData:
            case DecodeStep::StepEndOfCapture:
            case DecodeStep::StepPacketStart:
            case DecodeStep::StepNextPacket:
                break;
            }
        }
    }
}

} // namespace
