// Raw binary and CSV captures, and the word-at-a-time change finder under
// both of the packed-sample formats.
#include <cstring>
#include <random>

#include <gmock/gmock.h>

#include "ReaderFixture.h"
#include "host/capture/EdgeScanner.h"
#include "host/capture/Readers.h"
#include "host/io/Errors.h"
#include "host/io/InputFile.h"

namespace readertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every unit size, dense and sparse changes, a mask of used bits, and data
// handed over in pieces that cut words: the scanner finds what a sample by
// sample comparison finds.
TEST(EdgeScanner, FindsEveryChangeOfTheUsedBits) {
    // The fixed seed gives the same data on each run, so a failure can be repeated.
    std::mt19937_64 random(11);
    for (unsigned unit = 1; unit <= 8; ++unit) {
        for (unsigned density : {2u, 50u, 5000u}) {
            // The count is not a multiple of eight, so the data leaves samples over after the last
            // full group of eight.
            const std::size_t count = 20011;
            std::vector<U8> data(count * unit);
            U64 value = random();
            for (std::size_t s = 0; s < count; ++s) {
                // At most one bit flips per sample, and only within the unit. The density is the
                // average number of samples between flips, from every other sample to stretches of
                // thousands without a change.
                if (random() % density == 0) value ^= U64{1} << (random() % (8 * unit));
                std::memcpy(&data[s * unit], &value, unit);
            }
            std::array<U32, 64> lineOfBit;
            lineOfBit.fill(vornak::EdgeScanner::kUnused);
            U32 lines = 0;
            // Steps of one and two in turn use bits 0, 1, 3, 4, 6, 7, 9 and so on. Bits 2, 5, 8
            // and their like stay unused although they change in the data, so the scanner must
            // ignore them. A unit of one byte gives six lines.
            for (unsigned b = 0; b < 8 * unit; b += 1 + b % 3)
                lineOfBit[b] = lines++;
            std::vector<sdkhost::TransitionList> found(lines);
            std::vector<std::vector<U64>> expected(lines);
            // The scanner puts its results into found, which therefore already has one list per
            // used bit.
            vornak::EdgeScanner scanner(unit, lineOfBit, found);
            // Pieces of 1 to 3000 samples are handed over in order, each with the index of its
            // first sample. The scanner must remember the last sample of a piece, or a change
            // between two pieces would be lost.
            for (std::size_t at = 0; at < count;) {
                const std::size_t piece = std::min<std::size_t>(count - at, 1 + random() % 3000);
                scanner.Scan(&data[at * unit], piece, at);
                at += piece;
            }
            U64 last = 0;
            for (std::size_t s = 0; s < count; ++s) {
                U64 v = 0;
                std::memcpy(&v, &data[s * unit], unit);
                // The first sample has nothing before it, so it sets the level and is not a
                // change.
                for (unsigned b = 0; b < 64; ++b)
                    if (s > 0 && lineOfBit[b] != vornak::EdgeScanner::kUnused && ((v ^ last) >> b & 1))
                        expected[lineOfBit[b]].push_back(s);
                last = v;
            }
            for (U32 l = 0; l < lines; ++l)
                EXPECT_EQ(found[l].ToVector(), expected[l]) << "unit " << unit << ", density " << density;
        }
    }
}

class RawTest : public ReaderTest {};

TEST_F(RawTest, ReadsOneChannelPerBit) {
    vornak::ReadOptions options;
    options.rate = 1000000;
    options.unitSize = 2;
    // Two-byte samples with the low byte first: 0x0001, 0x8001, 0x8000, 0x0000. Bit 0 reads 1, 1,
    // 0, 0 and changes at sample 2; bit 15 reads 0, 1, 1, 0 and changes at samples 1 and 3.
    const std::string path = Write("two.bin", std::string("\x01\x00\x01\x80\x00\x80\x00\x00", 8));
    const auto capture = Read(path, options);
    EXPECT_EQ(capture->format, "bin");
    EXPECT_EQ(capture->sampleRate, 1000000u);
    EXPECT_EQ(capture->sampleCount, 4u);
    ASSERT_EQ(capture->lines.size(), 16u);
    EXPECT_EQ(capture->lines[0].name, "D0");
    EXPECT_EQ(capture->lines[15].name, "D15");
    EXPECT_EQ(capture->lines[0].initial, BIT_HIGH);
    EXPECT_THAT(capture->lines[0].transitions, ElementsAre(2));
    EXPECT_THAT(capture->lines[15].transitions, ElementsAre(1, 3));
    EXPECT_THAT(capture->lines[1].transitions, IsEmpty());
}

TEST_F(RawTest, NeedsARateAndWholeSamples) {
    const std::string path = Write("odd.bin", "abcde");
    EXPECT_TRUE(MentionsAll(ReadError(path), {path, "--rate"}));
    vornak::ReadOptions options;
    options.rate = 1000;
    options.unitSize = 2;
    // Five bytes hold two whole samples of two bytes. The odd byte starts at offset 4, which the
    // message names.
    EXPECT_TRUE(MentionsAll(ReadError(path, options), {path, "byte 4", "truncated", "2-byte"}));
    EXPECT_TRUE(MentionsAll(ReadError(Write("empty.bin", ""), options), {"empty"}));
    // A sample may have at most eight bytes.
    options.unitSize = 9;
    EXPECT_TRUE(MentionsAll(ReadError(path, options), {"--unitsize"}));
}

// A long file read in pieces on several threads, joined at the piece ends,
// gives what one stream gives, and what every sample says.
TEST_F(RawTest, PiecesOnThreadsGiveWhatTheStreamGives) {
    // Two MiB in which long steady stretches, busy stretches and single changes follow each other,
    // so that pieces end in all of these.
    const std::string samples =
        BusySamples(1 << 20, 9) + SparseSamples(1 << 19, 1, 4) + BusySamples(1 << 19, 2);
    const std::string path = Write("long.bin", samples);
    // The plain sample by sample comparison is the reference for both thread counts.
    const auto expected = NaiveTransitions(samples, 1, 8);
    vornak::ReadOptions options;
    options.rate = 1000000;
    for (unsigned threads : {1u, 6u}) {
        vornak::InputFile file(path);
        // Calls the reader directly, because ReadCapture takes neither the thread count nor the
        // piece size. The odd size of 65553 keeps the piece ends off word boundaries, where
        // joining is most easily got wrong.
        const auto capture = vornak::ReadRawBinary(file, options, threads, 65536 + 17);
        EXPECT_EQ(capture->sampleCount, samples.size());
        for (unsigned bit = 0; bit < 8; ++bit) {
            EXPECT_EQ(capture->lines[bit].transitions, expected[bit])
                << "bit " << bit << ", " << threads << " threads";
            EXPECT_EQ(capture->lines[bit].initial, (samples[0] >> bit) & 1 ? BIT_HIGH : BIT_LOW);
        }
    }
    options.unitSize = 2;
    // One byte more makes the length odd, so with two-byte samples the last byte is half a sample.
    // It lies at the offset that equals the length of the original data.
    vornak::InputFile odd(Write("odd-long.bin", samples + "x"));
    try {
        vornak::ReadRawBinary(odd, options, 6, 65536);
        ADD_FAILURE() << "read a file of part samples";
    } catch (const vornak::CommandError& e) {
        EXPECT_TRUE(MentionsAll(e.what(), {"byte " + std::to_string(samples.size()), "truncated"}));
    }
}

class CsvTest : public ReaderTest {};

TEST_F(CsvTest, DerivesTheRateFromTimesOfChanges) {
    // Times relative to a trigger at 0, one row per change.
    const std::string path = Write("changes.csv", "Time [s],MOSI,CLK\n-0.000002,0,0\n0.000000,1,0\n"
                                                  "1e-6,1,1\n0.000003,0,1\n0.0000035,0,0\n");
    const auto capture = Read(path);
    EXPECT_EQ(capture->format, "csv");
    // The closest two times are 0.5 us apart, which gives 2 MHz. Counted from the first time, -2
    // us, the rows fall on samples 0, 4, 6, 10 and 11: twelve samples in all, with time zero at
    // sample 4.
    EXPECT_EQ(capture->sampleRate, 2000000u);
    EXPECT_EQ(capture->sampleCount, 12u);
    EXPECT_EQ(capture->triggerSample, 4u);
    EXPECT_THAT(Names(*capture), ElementsAre("MOSI", "CLK"));
    EXPECT_THAT(LineNamed(*capture, "MOSI").transitions, ElementsAre(4, 10));
    EXPECT_THAT(LineNamed(*capture, "CLK").transitions, ElementsAre(6, 11));
    EXPECT_TRUE(capture->warnings.empty());
}

TEST_F(CsvTest, ReadsSigrokSampleRowsWithTheirCommentsAndTimeColumn) {
    const std::string comments = "; CSV generated by libsigrok 0.5.2\n; Channels (3/3): MOSI, CLK, CS#\n"
                                 "; Samplerate: 16 MHz\n";
    // The same four samples, without and with a time column. The columns are headed only "logic",
    // so the names must come from the Channels comment. The times are 62.5 ns cut to whole
    // nanoseconds; a step of 62 ns would give about 16.13 MHz, so the rate has to come from the
    // Samplerate comment.
    for (const std::string& table :
         {std::string("logic,logic,logic\n0,0,1\n1,0,1\n1,1,0\n0,1,0\n"),
          std::string("nanoseconds,logic,logic,logic\n62,0,0,1\n124,1,0,1\n186,1,1,0\n"
                      "248,0,1,0\n")}) {
        const auto capture = Read(Write("sigrok.csv", comments + table));
        EXPECT_EQ(capture->sampleRate, 16000000u);
        EXPECT_EQ(capture->sampleCount, 4u);
        EXPECT_THAT(Names(*capture), ElementsAre("MOSI", "CLK", "CS#"));
        EXPECT_THAT(LineNamed(*capture, "MOSI").transitions, ElementsAre(1, 3));
        EXPECT_THAT(LineNamed(*capture, "CS#").transitions, ElementsAre(2));
        EXPECT_EQ(LineNamed(*capture, "CS#").initial, BIT_HIGH);
    }
}

TEST_F(CsvTest, AByteOrderMarkBeforeTheHeaderIsPassedOver) {
    // If the mark were kept, it would become part of the first heading. In the literal, the escape
    // ends at the T because that is no hex digit; a heading that begins with a letter from A to F
    // would be swallowed into it.
    const auto capture = Read(Write("marked.csv", "\xEF\xBB\xBFTime [s],MOSI\n0,0\n1e-6,1\n"));
    EXPECT_THAT(Names(*capture), ElementsAre("MOSI"));
    EXPECT_THAT(LineNamed(*capture, "MOSI").transitions, ElementsAre(1));
}

TEST_F(CsvTest, RowsWithoutTimesNeedARate) {
    const std::string path = Write("rows.csv", "a,b\n0,1\n1,1\n");
    EXPECT_TRUE(MentionsAll(ReadError(path), {path, "no sample rate", "--rate"}));
    vornak::ReadOptions options;
    options.rate = 50000;
    const auto capture = Read(path, options);
    // Without times each row is one sample, and the given rate is taken as it is.
    EXPECT_EQ(capture->sampleRate, 50000u);
    EXPECT_THAT(LineNamed(*capture, "a").transitions, ElementsAre(1));
}

TEST_F(CsvTest, RoundsTimesToAGivenRateAndSaysSo) {
    vornak::ReadOptions options;
    options.rate = 1000;
    const auto capture = Read(Write("r.csv", "time,a\n0,0\n0.0104,1\n0.02,0\n"), options);
    // At 1000 Hz, 0.0104 s is sample 10.4 and is rounded to 10, which calls for the warning; 0.02
    // s is exactly sample 20.
    EXPECT_THAT(capture->lines[0].transitions, ElementsAre(10, 20));
    EXPECT_TRUE(HasWarning(*capture, "rounded"));
}

// A file's whole content and the words that its refusal must hold. The path is added to them by
// the test.
struct BadCsv {
    const char* what;
    const char* content;
    std::vector<std::string> words;
};

class CsvBad : public CsvTest, public ::testing::WithParamInterface<BadCsv> {};

TEST_P(CsvBad, IsRefusedWithTheLineAndProblem) {
    const std::string path = Write("bad.csv", GetParam().content);
    std::vector<std::string> words = GetParam().words;
    words.push_back(path);
    vornak::ReadOptions options;
    // The rate is given to all cases, so that none of them is refused merely for lack of one.
    options.rate = 1000;
    EXPECT_TRUE(MentionsAll(ReadError(path, options), words));
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, CsvBad,
    ::testing::Values(BadCsv{"empty", "", {"empty"}}, BadCsv{"only comments", "; nothing\n", {"no header"}},
                      BadCsv{"header without rows", "time,a\n", {"no samples"}},
                      BadCsv{"numbers for a header", "0.5,0.25\n1,0\n", {"line 1", "wrong header"}},
                      BadCsv{"unnamed column", "time,a,,b\n0,1,0,1\n", {"line 1", "column 3 has no name"}},
                      BadCsv{"time column only", "time\n0\n", {"no channel columns"}},
                      BadCsv{"short row", "time,a,b\n0,1,0\n1,1\n", {"line 3", "2 values", "3 columns"}},
                      BadCsv{"not a level", "time,a\n0,1\n1,2\n", {"line 3", "'a'", "'2'"}},
                      BadCsv{"bad time", "time,a\n0,1\n1.2.3,0\n", {"line 3", "bad time", "1.2.3"}},
                      BadCsv{"time backwards", "time,a\n0,1\n2,0\n1,1\n", {"line 4", "backwards"}},
                      BadCsv{"bad rate comment", "; Samplerate: quick\na\n1\n", {"line 1", "quick"}}),
    CaseName<BadCsv>);

} // namespace
} // namespace readertest
