// sigrok sessions built here with libzip: metadata, chunk order and joins,
// the pool of decompressing threads, and every way a session can be broken.
#include <random>

#include <gmock/gmock.h>
#include <zip.h>

#include "ReaderFixture.h"
#include "host/capture/Readers.h"
#include "host/io/InputFile.h"
#include "support/Files.h"

namespace readertest {
namespace {

using ::testing::ElementsAre;

// Builds the string byte by byte because sample data holds zeros, which would end a C string
// literal; the cast lets values such as 0x80 through where char is signed.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Gives the session tests a suite name of their own; the parameterised suites below derive from it
// for the same file helpers.
class SrTest : public ReaderTest {};

// Probe n is bit n-1 of a sample. MOSI (bit 0) runs 0,1,1,0 and then 0,1,0,0, which gives changes
// at 1, 3, 5 and 6. CLK (bit 2) falls at sample 4, the first of the second chunk, so that change
// is found only if the last level of one chunk is compared with the first of the next. The uneven
// spaces around the equals signs are part of the test.
TEST_F(SrTest, ReadsNamedProbesAcrossChunksAndJoinsTheirBoundaries) {
    // probe2 is off: its bit changes but makes no channel. The second chunk
    // starts with a change.
    const std::string path =
        WriteZip("two.sr", {{"version", "2"},
                            {"metadata", SrMetadataText("total probes=8\nsamplerate = 250 kHz\nunitsize= 1\n"
                                                        "probe1 =MOSI\nprobe3=CLK\ntrigger=3\n")},
                            {"logic-1-1", Bytes({0x00, 0x01, 0x05, 0x04}), true},
                            {"logic-1-2", Bytes({0x00, 0x01, 0x02, 0x02})}});
    const auto capture = Read(path);
    EXPECT_EQ(capture->format, "sr");
    EXPECT_EQ(capture->sampleRate, 250000u);
    EXPECT_EQ(capture->sampleCount, 8u);
    EXPECT_EQ(capture->triggerSample, 3u);
    EXPECT_THAT(Names(*capture), ElementsAre("MOSI", "CLK"));
    EXPECT_THAT(LineNamed(*capture, "MOSI").transitions, ElementsAre(1, 3, 5, 6));
    EXPECT_THAT(LineNamed(*capture, "CLK").transitions, ElementsAre(2, 4));
    EXPECT_EQ(LineNamed(*capture, "MOSI").initial, BIT_LOW);
}

// The byte pairs read as 0x1000, 0x1080, 0x0080 and 0x0000. CS# is probe 13, bit 12: high for two
// samples, then low. CLK is probe 8, bit 7: 0, 1, 1, 0. With the bytes swapped both lines would
// land on other bits.
TEST_F(SrTest, ReadsTwoByteSamplesLittleEndian) {
    const std::string path = WriteSession("wide.sr",
                                          "samplerate=40 MHz\ntotal probes=16\nprobe8=CLK\nprobe13=CS#\n"
                                          "unitsize=2\n",
                                          {Bytes({0x00, 0x10, 0x80, 0x10, 0x80, 0x00, 0x00, 0x00})});
    const auto capture = Read(path);
    EXPECT_EQ(capture->sampleCount, 4u);
    EXPECT_EQ(LineNamed(*capture, "CS#").initial, BIT_HIGH);
    EXPECT_THAT(LineNamed(*capture, "CS#").transitions, ElementsAre(2));
    EXPECT_EQ(LineNamed(*capture, "CLK").initial, BIT_LOW);
    EXPECT_THAT(LineNamed(*capture, "CLK").transitions, ElementsAre(1, 3));
}

// A samplerate value as written in the metadata and the rate in hertz it must give.
struct RateText {
    const char* text;
    U32 rate;
};

class SrRates : public SrTest, public ::testing::WithParamInterface<RateText> {};

TEST_P(SrRates, AreReadWithOrWithoutUnits) {
    // No unitsize is given here, so these sessions also depend on the reader accepting metadata
    // without one.
    const std::string path = WriteSession(
        "rate.sr", std::string("samplerate=") + GetParam().text + "\nprobe1=A\n", {Bytes({0, 1})});
    EXPECT_EQ(Read(path)->sampleRate, GetParam().rate);
}

// The texts cover a bare number taken as hertz, a unit with and without a space before it, and a
// fraction: 1.5 MHz is 1500000.
INSTANTIATE_TEST_SUITE_P(Texts, SrRates,
                         ::testing::Values(RateText{"1 GHz", 1000000000u}, RateText{"16 MHz", 16000000u},
                                           RateText{"24000000", 24000000u}, RateText{"250 kHz", 250000u},
                                           RateText{"1.5 MHz", 1500000u}, RateText{"16MHz", 16000000u},
                                           RateText{"500 Hz", 500u}));

// Reads one file with one thread and with eight and holds both results against the naive search,
// so an error shared by both readings shows as well.
TEST_F(SrTest, APoolOfThreadsGivesWhatOneThreadGives) {
    const unsigned unit = 2;
    const std::string samples = SparseSamples(300000, unit, 7);
    std::vector<std::string> chunks;
    // A chunk is 28002 bytes, or 14001 two-byte samples, which makes 22 chunks with a shorter last
    // one. The length must stay a multiple of the unit, or a chunk would end inside a sample and
    // be refused. As 14001 is odd, the chunk starts do not all fall on round sample numbers.
    for (std::size_t at = 0; at < samples.size(); at += 2000 * unit * 7 + 2)
        chunks.push_back(samples.substr(at, 2000 * unit * 7 + 2));
    std::string probes = "samplerate=1 MHz\nunitsize=2\n";
    for (unsigned p = 1; p <= 16; ++p)
        probes += "probe" + std::to_string(p) + "=P" + std::to_string(p) + "\n";
    const std::string path = WriteSession("pool.sr", probes, chunks);
    const auto expected = NaiveTransitions(samples, unit, 16);

    for (unsigned threads : {1u, 8u}) {
        vornak::InputFile file(path);
        const auto capture = vornak::ReadSigrokSession(file, {}, threads);
        ASSERT_EQ(capture->lines.size(), 16u);
        EXPECT_EQ(capture->sampleCount, samples.size() / unit);
        // Probes 1 to 16 are declared in order, so line index and bit number are the same here.
        for (unsigned bit = 0; bit < 16; ++bit)
            EXPECT_EQ(capture->lines[bit].transitions, expected[bit])
                << "bit " << bit << ", " << threads << " threads";
    }
}

// One-byte samples busy enough that the lines are joined side by side.
TEST_F(SrTest, APoolOfThreadsJoinsBusyOneByteChunks) {
    const std::string samples = BusySamples(1500000, 5);
    std::vector<std::string> chunks;
    // 1500000 samples make 15 chunks, the last of 99958 bytes. The length is no multiple of the
    // 4096-sample blocks of the generator, so chunk ends fall at varying places within them.
    for (std::size_t at = 0; at < samples.size(); at += 100003)
        chunks.push_back(samples.substr(at, 100003));
    const std::string path =
        WriteSession("busy.sr", "samplerate=1 MHz\nprobe1=A\nprobe2=B\nprobe4=D\nprobe8=H\n", chunks);
    const auto expected = NaiveTransitions(samples, 1, 8);
    vornak::InputFile file(path);
    const auto capture = vornak::ReadSigrokSession(file, {}, 8);
    // Probes 1, 2, 4 and 8 are named, so the four lines stand for bits 0, 1, 3 and 7 and a line's
    // index is not its bit number.
    const unsigned bits[] = {0, 1, 3, 7};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(capture->lines[i].transitions, expected[bits[i]]) << "bit " << bits[i];
        EXPECT_EQ(capture->lines[i].initial, (samples[0] >> bits[i]) & 1 ? BIT_HIGH : BIT_LOW);
    }
}

// Entries neither stored nor deflated go through libzip's streaming path.
TEST_F(SrTest, StreamsChunksOfOtherCompressionMethods) {
    // The 1 asks whether libzip can compress with bzip2, since the test has to write such an entry
    // before reading it.
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "libzip without bzip2";
    const std::string samples = SparseSamples(50000, 1, 3);
    const std::string path = WriteSession("bz.sr", "samplerate=1 MHz\nprobe1=A\nprobe8=H\n", {samples});
    {
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), 0, &error);
        ASSERT_NE(zip, nullptr);
        // If the name were not found, the index would be -1 and the cast would make it a huge
        // entry number; the compression call then fails and the assertion stops the test.
        const zip_int64_t index = zip_name_locate(zip, "logic-1-1", 0);
        ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_BZIP2, 0), 0);
        // libzip recompresses the entry when the archive is closed, so the close has to succeed
        // before the file is read.
        ASSERT_EQ(zip_close(zip), 0);
    }
    const auto capture = Read(path);
    const auto expected = NaiveTransitions(samples, 1, 8);
    EXPECT_EQ(capture->lines[0].transitions, expected[0]);
    EXPECT_EQ(capture->lines[1].transitions, expected[7]);
}

TEST_F(SrTest, RateOptionStandsInForAMissingSampleRate) {
    const std::string path = WriteSession("norate.sr", "probe1=A\n", {Bytes({0, 1, 1})});
    // The same file is first refused without the option, which shows that the rate read afterwards
    // comes from the option alone.
    EXPECT_TRUE(MentionsAll(ReadError(path), {path, "no samplerate", "--rate"}));
    vornak::ReadOptions options;
    options.rate = 2000000;
    EXPECT_EQ(Read(path, options)->sampleRate, 2000000u);
}

// A trigger the capture does not reach is told, not silently made sample 0.
TEST_F(SrTest, ATriggerPastTheEndIsWarnedAbout) {
    const auto capture =
        Read(WriteSession("late.sr", "samplerate=1 MHz\nprobe1=A\ntrigger=1000\n", {Bytes({0, 1, 1})}));
    EXPECT_EQ(capture->triggerSample, 0u);
    EXPECT_TRUE(HasWarning(*capture, "the trigger at sample 1000 lies past the capture's end (3 samples)"));
}

// One broken session: the label of the case, the archive's entries and the words the error message
// must contain.
struct BadSession {
    const char* what;
    std::vector<ZipEntry> entries;
    std::vector<std::string> words;
};

class SrBad : public SrTest, public ::testing::WithParamInterface<BadSession> {};

TEST_P(SrBad, IsRefusedWithTheProblem) {
    const std::string path = WriteZip("bad.sr", GetParam().entries);
    std::vector<std::string> words = GetParam().words;
    // Each message must name the file too, so the path is added here instead of in every case.
    words.push_back(path);
    EXPECT_TRUE(MentionsAll(ReadError(path), words));
}

ZipEntry Meta(const std::string& lines) { return {"metadata", SrMetadataText(lines)}; }
// Sixteen zero bytes, a well-formed chunk, so that in the metadata cases the metadata is the one
// thing wrong.
const ZipEntry kChunk1{"logic-1-1", std::string(16, '\0')};

// Line numbers count from the top of the metadata: the first device line is 6 and the third is 8.
// 5 GHz is more than the 4294967295 that 32 bits hold, probe9 would be bit 8 of a sample that has
// bits 0 to 7, and "abc" is one and a half samples of two bytes. For a gap in the chunk numbers,
// the message names the missing chunk and the later one that was found.
INSTANTIATE_TEST_SUITE_P(
    Malformed, SrBad,
    ::testing::Values(
        BadSession{"no metadata", {kChunk1}, {"no metadata"}},
        BadSession{"no samplerate", {Meta("probe1=A\n"), kChunk1}, {"no samplerate"}},
        BadSession{
            "bad samplerate", {Meta("samplerate=fast\nprobe1=A\n"), kChunk1}, {"metadata line 6", "'fast'"}},
        BadSession{"samplerate beyond 32 bits", {Meta("samplerate=5 GHz\nprobe1=A\n"), kChunk1}, {"5 GHz"}},
        BadSession{
            "unitsize 0", {Meta("samplerate=1 MHz\nunitsize=0\nprobe1=A\n"), kChunk1}, {"unitsize is 0"}},
        BadSession{
            "unitsize too big", {Meta("samplerate=1 MHz\nunitsize=9\nprobe1=A\n"), kChunk1}, {"unitsize"}},
        BadSession{"no probe named", {Meta("samplerate=1 MHz\nunitsize=1\n"), kChunk1}, {"no channels"}},
        BadSession{"probe outside the sample",
                   {Meta("samplerate=1 MHz\nunitsize=1\nprobe9=A\n"), kChunk1},
                   {"probe9", "outside"}},
        BadSession{"no key=value",
                   {Meta("samplerate=1 MHz\nprobe1=A\nrubbish\n"), kChunk1},
                   {"metadata line 8", "key=value"}},
        BadSession{"no device", {{"metadata", "[global]\nsigrok version=1\n"}, kChunk1}, {"[device 1]"}},
        BadSession{"no chunks", {Meta("samplerate=1 MHz\nprobe1=A\n")}, {"no sample data", "logic-1-1"}},
        BadSession{"missing chunk",
                   {Meta("samplerate=1 MHz\nprobe1=A\n"), kChunk1, {"logic-1-3", std::string(4, '\0')}},
                   {"missing chunk logic-1-2", "logic-1-3"}},
        BadSession{"missing first chunk",
                   {Meta("samplerate=1 MHz\nprobe1=A\n"), {"logic-1-2", "ab"}},
                   {"missing chunk logic-1-1"}},
        BadSession{"chunk of part samples",
                   {Meta("samplerate=1 MHz\nunitsize=2\nprobe1=A\n"), {"logic-1-1", "abc"}},
                   {"logic-1-1", "truncated", "2-byte samples"}},
        BadSession{
            "empty chunks", {Meta("samplerate=1 MHz\nprobe1=A\n"), {"logic-1-1", ""}}, {"no samples"}}),
    CaseName<BadSession>);

// The name ends in .sr but the content is plain text, so the message must say what was expected
// instead of a zip failure alone.
TEST_F(SrTest, RefusesFilesThatAreNotWholeArchives) {
    EXPECT_TRUE(
        MentionsAll(ReadError(Write("text.sr", "samplerate=1 MHz\n")), {"not a sigrok session", "zip"}));
}

// A session cut short has whole entries but no directory: the whole chunks
// are read, and the cut is told, where it lies.
TEST_F(SrTest, ACutSessionReadsItsWholeChunksAndSaysWhereItEnds) {
    // Line A is high, low and high for 100 samples each, so the whole file has changes at 100 and
    // 200, and the number of chunks read can be told from the changes.
    const std::vector<std::string> chunks = {std::string(100, '\x01'), std::string(100, '\0'),
                                             std::string(100, '\x01')};
    const std::string whole =
        testsupport::ReadFile(WriteSession("whole.sr", "samplerate=1 MHz\nprobe1=A\n", chunks));
    // Each chunk's name ends its local header; its data follows.
    const std::size_t first = whole.find("logic-1-1") + 9, third = whole.find("logic-1-3") + 9;
    ASSERT_NE(third, std::string::npos);
    // The position is the number of bytes kept, which is also the byte where the message must
    // place the cut.
    struct Cut {
        std::size_t at;
        U64 samples; // 0: refused
        std::string says;
    };
    // Byte 10 lies in the first local header. One byte into the first chunk's data leaves only
    // version and metadata whole. One byte into the third leaves two chunks, 200 samples. Ten
    // bytes off the end cut the closing record of the directory, after all the data, so 300
    // samples remain.
    const Cut cuts[] = {
        {10, 0, "inside its first entry: nothing is whole"},
        {first + 1, 0, "no sample data is among them"},
        {third + 1, 200, "in 'logic-1-3'): read the "},
        {whole.size() - 10, 300, "in the archive's directory"}, // every entry whole
    };
    for (const Cut& c : cuts) {
        const std::string path = Write("cut.sr", whole.substr(0, c.at));
        const std::string where = "truncated at byte " + std::to_string(c.at);
        if (c.samples == 0) {
            EXPECT_TRUE(MentionsAll(ReadError(path), {path, where, c.says})) << c.at;
            continue;
        }
        const auto capture = Read(path);
        EXPECT_EQ(capture->sampleCount, c.samples) << c.at;
        // With two chunks the change at 200 is gone, because the sample that would show it lies in
        // the third.
        const std::vector<U64> changes =
            c.samples == 200 ? std::vector<U64>{100} : std::vector<U64>{100, 200};
        EXPECT_EQ(LineNamed(*capture, "A").transitions, changes) << c.at;
        EXPECT_TRUE(HasWarning(*capture, where)) << c.at;
        EXPECT_TRUE(HasWarning(*capture, c.says)) << c.at;
    }
}

TEST_F(SrTest, RefusesAChunkWhoseDataDoesNotMatchItsChecksum) {
    std::string samples(64, '\x01');
    // One sample differs, so that setting it back below alters the data without altering its
    // length.
    samples[40] = '\x03';
    const std::string path =
        WriteZip("crc.sr", {Meta("samplerate=1 MHz\nprobe1=A\nprobe2=B\n"), {"logic-1-1", samples, true}});
    std::string bytes = testsupport::ReadFile(path);
    // The search needs the 64 bytes as they are, so the entry must be stored without compression.
    const std::size_t at = bytes.find(samples);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 40] = '\x01';
    // Writes over the same file name, so path now leads to the altered archive, whose recorded CRC
    // still belongs to the old data.
    Write("crc.sr", bytes);
    EXPECT_TRUE(MentionsAll(ReadError(path), {"logic-1-1", "CRC"}));
}

} // namespace
} // namespace readertest
