// Simulated lines as capture files: the capture they make, the VCD text, the
// sigrok session archive, and both read back by our own reader and, where it
// is installed, by sigrok-cli.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <host/Access.h>
#include <map>
#include <sstream>

#include "SimulationFixture.h"
#include "host/capture/CaptureReader.h"
#include "host/capture/CaptureWriter.h"
#include "host/capture/SigrokSessionWriter.h"
#include "host/capture/SimulatedCapture.h"
#include "host/capture/VcdWriter.h"
#include "host/cli/ExitStatus.h"
#include "host/io/Errors.h"
#include "host/session/SimulationRun.h"
#include "support/Command.h"

namespace simtest {
namespace {

using sdkhost::Capture;
using sdkhost::CaptureLine;

// The texts and bytes expected further down are traced from these numbers. MOSI is high for
// samples 3 and 4; CLOCK starts high, falls at 3, rises at 4 and falls at 9. Both lines change at
// sample 3, so a writer has to put two changes under one time, and samples 9 to 11 are a tail
// without any change.
Capture SmallCapture() {
    Capture c;
    c.sampleRate = 10000000;
    c.sampleCount = 12;
    c.lines = {CaptureLine{"MOSI", BIT_LOW, {3, 5}}, CaptureLine{"CLOCK", BIT_HIGH, {3, 4, 9}}};
    return c;
}

TEST(VcdTimescale, MatchesTheRateWhereAUnitCan) {
    struct Case {
        U32 rate;
        const char* text;
        // Whole ticks in one sample, or 0 where no unit divides the sample period. With 0, TimeOf
        // has to work from the rate instead of multiplying.
        U64 ticksPerSample;
        // Sample 3 tells rounding the time from rounding the period: at 3 MHz it falls on exactly
        // 1000 ns, while three periods rounded to 333 ns would give 999.
        U64 timeOfSample3;
    };
    // At 2 MHz a sample lasts 500 ns, which is five ticks of 100 ns, so sample 3 is at 15. At 16
    // MHz the period is no whole number of nanoseconds, so the unit drops to 100 ps and sample 3
    // is at 3 * 625 = 1875. At 7 Hz sample 3 is at 428.57 ms, rounded to 429.
    const Case cases[] = {
        {10000000, "100 ns", 1, 3},
        {1000000, "1 us", 1, 3},
        {100000000, "10 ns", 1, 3},
        {1, "1 s", 1, 3},
        {2000000, "100 ns", 5, 15},
        {25000000, "10 ns", 4, 12},
        {16000000, "100 ps", 625, 1875}, // 62.5 ns
        {3000000, "1 ns", 0, 1000},      // 333.3 ns: rounded to a unit a hundredth of it or finer
        {7, "1 ms", 0, 429},
    };
    for (const Case& c : cases) {
        const vornak::VcdTimescale scale = vornak::VcdTimescaleFor(c.rate);
        EXPECT_EQ(scale.Text(), c.text) << c.rate;
        EXPECT_EQ(scale.ticksPerSample, c.ticksPerSample) << c.rate;
        EXPECT_EQ(scale.TimeOf(3), c.timeOfSample3) << c.rate;
    }
}

TEST(VcdWriter, WritesHeaderInitialLevelsChangesAndLength) {
    std::ostringstream out;
    vornak::WriteVcd(SmallCapture(), out);
    const std::string text = out.str();
    // At 10 MHz one tick is one sample, so the times below are sample numbers. The lines get the
    // identifiers ! and \", and the closing #12 has no change under it: it carries the sample
    // count, which would otherwise be lost after the last edge at 9.
    const std::string body = "$timescale 100 ns $end\n"
                             "$scope module vornak $end\n"
                             "$var wire 1 ! MOSI $end\n"
                             "$var wire 1 \" CLOCK $end\n"
                             "$upscope $end\n$enddefinitions $end\n"
                             "#0\n0!\n1\"\n"
                             "#3\n1!\n0\"\n"
                             "#4\n1\"\n"
                             "#5\n0!\n"
                             "#9\n0\"\n"
                             "#12\n";
    // Without this stop, a text shorter than the body would make the subtraction below wrap round,
    // and substr would throw instead of showing the text.
    ASSERT_GE(text.size(), body.size());
    // Compared from the end, because what stands before $timescale is not pinned here beyond its
    // opening $comment.
    EXPECT_EQ(text.substr(text.size() - body.size()), body) << text;
    EXPECT_EQ(text.rfind("$comment", 0), 0u) << text;
}

// The position in the capture is the channel index, not the order of the announcements. The
// highest index in use is 4, so there are five lines, and the unused indices 0 and 3 become flat
// low lines named D0 and D3.
TEST(SimulatedCapture, PlacesLinesByIndexAndFillsTheGaps) {
    SimulatedBus bus;
    bus.Settings().mMosiChannel = UNDEFINED_CHANNEL;
    bus.Settings().mMisoChannel = sdkhost::CaptureChannel(2);
    bus.Settings().mClockChannel = sdkhost::CaptureChannel(1);
    bus.Settings().mEnableChannel = sdkhost::CaptureChannel(4);
    // Asks for more samples than the 100 the capture keeps, so that there are edges past the end
    // to cut off.
    const Lines lines = bus.Request(500);
    const std::vector<sdkhost::ChannelAnnouncement> announced = {
        {sdkhost::CaptureChannel(2), "MISO", true},
        {sdkhost::CaptureChannel(1), "CLOCK", true},
        {sdkhost::CaptureChannel(4), "ENABLE", true}};
    const Capture capture = vornak::SimulatedCapture(lines.array, lines.count, announced, 100, kRate);

    ASSERT_EQ(capture.lines.size(), 5u);
    const char* names[] = {"D0", "CLOCK", "MISO", "D3", "ENABLE"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(capture.lines[i].name, names[i]);
    EXPECT_TRUE(capture.lines[0].transitions.empty());
    EXPECT_EQ(capture.lines[0].initial, BIT_LOW);
    EXPECT_EQ(capture.lines[4].initial, BIT_HIGH);
    EXPECT_EQ(capture.sampleCount, 100u);
    EXPECT_EQ(capture.sampleRate, kRate);
    // Cut at the end: the clock's edges before sample 100 only.
    const std::vector<U64>& all = lines.TransitionsOn(1);
    // lower_bound stops at the first edge at or after 100, so an edge on sample 100 itself is left
    // out: the capture holds samples 0 to 99.
    const std::vector<U64> before(all.begin(), std::lower_bound(all.begin(), all.end(), U64{100}));
    EXPECT_EQ(capture.lines[1].transitions, before);
    // Proves that the cut was put to the test: if no clock edge lay past the end, the comparison
    // above would pass without any cutting.
    EXPECT_LT(before.size(), all.size());
}

TEST(SimulatedCapture, RefusesChannelsNoFileHolds) {
    // The first channel has an index just past the last one allowed. The second is built directly
    // instead of through CaptureChannel, and has to be refused with the same status and message.
    for (const Channel clock : {sdkhost::CaptureChannel(8), Channel(7, 2)}) {
        SimulatedBus bus;
        bus.Settings().mClockChannel = clock;
        const Lines lines = bus.Request(100);
        try {
            vornak::SimulatedCapture(lines.array, lines.count, {}, 100, kRate);
            ADD_FAILURE() << "accepted clock channel " << clock.mChannelIndex;
        } catch (const vornak::CommandError& e) {
            EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitBadInput);
            EXPECT_NE(std::string(e.what()).find("0 to 7"), std::string::npos) << e.what();
        }
    }
}

// Entries of a zip held in memory.
std::map<std::string, std::string> Unzip(const std::string& bytes) {
    std::map<std::string, std::string> files;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from bytes and does not free
    // it, so bytes must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive =
        source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (archive == nullptr) {
        // A failed open leaves the source with its caller, so it is freed here. After a successful
        // open the archive owns it, and zip_close releases it.
        if (source != nullptr) zip_source_free(source);
        ADD_FAILURE() << "not a zip archive: " << zip_error_strerror(&error);
        return files;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, index, 0, &stat);
        std::string data(static_cast<std::size_t>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        // An entry that cannot be opened is left out of the map, so a caller notices it by a
        // missing name or a wrong count.
        if (file == nullptr) continue;
        const zip_int64_t n = zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        EXPECT_EQ(n, static_cast<zip_int64_t>(stat.size)) << stat.name;
        // stat.name points into the archive's own memory. The map copies it as its key, which
        // keeps the name valid after zip_close.
        files[stat.name] = data;
    }
    zip_close(archive);
    return files;
}

TEST(SigrokSession, HoldsVersionMetadataAndOneBytePerSample) {
    const auto files = Unzip(vornak::SigrokSession(SmallCapture()));
    // The version, the metadata and a single chunk. This also stops the test when Unzip failed and
    // returned an empty map, before at() would throw.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("version"), "2");
    EXPECT_EQ(files.at("metadata"), "[device 1]\ncapturefile=logic-1\ntotal probes=2\nsamplerate=10 MHz\n"
                                    "total analog=0\nprobe1=MOSI\nprobe2=CLOCK\nunitsize=1\n");
    // MOSI is bit 0, CLOCK bit 1.
    const std::string expected = {2, 2, 2, 1, 3, 2, 2, 2, 2, 0, 0, 0};
    // Samples 0 to 2 have only CLOCK high, giving 2; sample 3 only MOSI, giving 1; sample 4 both,
    // giving 3; samples 5 to 8 CLOCK again; from 9 on both are low. The zero bytes count in the
    // comparison, since both sides are std::string.
    EXPECT_EQ(files.at("logic-1-1"), expected);
}

TEST(SigrokSession, SplitsSamplesIntoChunks) {
    Capture c;
    c.sampleRate = 1000;
    c.sampleCount = vornak::kSigrokChunkSamples + 3;
    // The edge lies one sample into the second chunk, so that chunk must read 0, 1, 1. A writer
    // that restarted its sample count at a chunk border would misplace it.
    c.lines = {CaptureLine{"CLOCK", BIT_LOW, {vornak::kSigrokChunkSamples + 1}}};
    const auto files = Unzip(vornak::SigrokSession(c));
    ASSERT_EQ(files.count("logic-1-1"), 1u);
    ASSERT_EQ(files.count("logic-1-2"), 1u);
    EXPECT_EQ(files.count("logic-1-3"), 0u);
    EXPECT_EQ(files.at("logic-1-1").size(), vornak::kSigrokChunkSamples);
    EXPECT_EQ(files.at("logic-1-2"), std::string({0, 1, 1}));
    EXPECT_NE(files.at("metadata").find("samplerate=1 kHz\n"), std::string::npos);
}

// The unit is the largest that leaves a whole number: 250000 is no whole number of MHz and becomes
// 250 kHz, and 12345 stays in Hz.
TEST(SigrokSession, RateTexts) {
    EXPECT_EQ(vornak::SigrokSampleRate(10000000), "10 MHz");
    EXPECT_EQ(vornak::SigrokSampleRate(250000), "250 kHz");
    EXPECT_EQ(vornak::SigrokSampleRate(2000000000), "2 GHz");
    EXPECT_EQ(vornak::SigrokSampleRate(12345), "12345 Hz");
}

// The command's path: settings as the dialog leaves them, requests in steps,
// the file, and the capture that our reader makes of it.
class WrittenCapture : public SimulationTest {
  protected:
    Capture Simulate(U64 samples, U32 rate) {
        // Announced before the run: the tests below look for names such as MOSI and ENABLE in the
        // capture, and sigrok-cli is told to find the lines by them.
        AnnounceLines();
        vornak::SimulationPlan plan;
        plan.samples = samples;
        plan.sampleRate = rate;
        return vornak::RunSimulation(*mHost, plan);
    }
    ScratchDir mDir;
};

// A VCD's last timestamp marks where the capture ends; sigrok takes it as
// the end of the last sample, a reader may take it as one more sample.
void ExpectSameCapture(const Capture& read, const Capture& written, U64 extra_samples_allowed = 0) {
    EXPECT_EQ(read.sampleRate, written.sampleRate);
    EXPECT_GE(read.sampleCount, written.sampleCount);
    // With the default of 0 the two bounds together demand equality. With 1, a capture of 20000
    // samples may read back as 20000 or 20001.
    EXPECT_LE(read.sampleCount, written.sampleCount + extra_samples_allowed);
    // Guards the indexing below. It ends this function only, so a caller's loop goes on to its
    // next file.
    ASSERT_EQ(read.lines.size(), written.lines.size());
    for (std::size_t i = 0; i < read.lines.size(); ++i) {
        EXPECT_EQ(read.lines[i].name, written.lines[i].name);
        EXPECT_EQ(read.lines[i].initial, written.lines[i].initial) << written.lines[i].name;
        EXPECT_EQ(read.lines[i].transitions, written.lines[i].transitions) << written.lines[i].name;
    }
}

TEST_F(WrittenCapture, ReadsBackAsTheSameCapture) {
    struct Case {
        const char* file;
        U64 extraSamplesAllowed;
    };
    // The session stores a byte for each sample, so its length is exact and no extra sample is
    // allowed.
    const Case cases[] = {{"sim.vcd", 1}, {"sim.sr", 0}};
    const Capture written = Simulate(20000, kRate);
    ASSERT_EQ(written.lines.size(), 4u);
    EXPECT_EQ(written.lines[0].name, "MOSI");
    EXPECT_EQ(written.lines[3].name, "ENABLE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = mDir.File(c.file);
        vornak::WriteCaptureFile(written, path);
        // Default options name no rate, so the reader has to find it from the file itself.
        ExpectSameCapture(*vornak::ReadCapture(path, vornak::ReadOptions{}), written, c.extraSamplesAllowed);
    }
}

TEST_F(WrittenCapture, ARateNoUnitMatchesReadsBackWhenTold) {
    const Capture written = Simulate(5000, 2000000);
    const std::string path = mDir.File("slow.vcd");
    vornak::WriteCaptureFile(written, path);
    vornak::ReadOptions options;
    // At 2 MHz the file counts in units of 100 ns, five to a sample. The unit alone would suggest
    // 10 MHz, so the reader is told the rate.
    options.rate = 2000000;
    ExpectSameCapture(*vornak::ReadCapture(path, options), written, 1);
}

// A host whose device runs at another rate asks for other sample numbers;
// the lines it gets cover the same samples all the same.
TEST(RunSimulation, AnyDeviceRateCoversTheSamples) {
    // A new bus for each call starts each simulation from the same state, which leaves the device
    // rate as the one difference between the runs.
    auto run = [](U32 device_rate) {
        SimulatedBus bus;
        vornak::SimulationPlan plan;
        plan.samples = 12345;
        plan.sampleRate = kRate;
        plan.deviceRate = device_rate;
        return vornak::RunSimulation(*bus.mHost, plan);
    };
    const Capture same = run(kRate);
    EXPECT_EQ(same.sampleCount, 12345u);
    for (U32 device : {kRate / 10, kRate * 3, 999983u}) {
        SCOPED_TRACE(device);
        // No extra sample is allowed here: length, names, initial levels and edges must all equal
        // those of the run at the plain rate.
        ExpectSameCapture(run(device), same);
    }
}

// An analyzer that hands out a line it never moves, or no lines at all.
class StuckAnalyzer : public Analyzer2 {
  public:
    explicit StuckAnalyzer(bool with_line) {
        if (with_line) mLines.Add(sdkhost::CaptureChannel(0), kRate, BIT_LOW);
    }
    void WorkerThread() override {}
    // The requested sample and rate are ignored, so asking again brings the line no further. A
    // caller that waited for it to reach the end would never finish.
    U32 GenerateSimulationData(U64, U32, SimulationChannelDescriptor** channels) override {
        *channels = mLines.GetArray();
        return mLines.GetCount();
    }
    U32 GetMinimumSampleRateHz() override { return 1; }
    const char* GetAnalyzerName() const override { return "stuck"; }
    bool NeedsRerun() override { return false; }

  private:
    SimulationChannelDescriptorGroup mLines;
};

TEST(RunSimulation, RefusesAnAnalyzerThatFallsShort) {
    for (const bool withLine : {true, false}) {
        // Declared before the host, which is built on it, so it is destroyed after the host.
        StuckAnalyzer analyzer(withLine);
        sdkhost::AnalyzerHost host(analyzer);
        vornak::SimulationPlan plan;
        plan.samples = 1000;
        try {
            vornak::RunSimulation(host, plan);
            ADD_FAILURE() << "accepted lines that cover nothing";
        } catch (const vornak::CommandError& e) {
            EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitBadInput);
            // The two cases must be told apart by their message: a line that stays behind is
            // reported with the number of samples asked for, an empty group as having no lines.
            EXPECT_NE(std::string(e.what()).find(withLine ? "short of the 1000 samples" : "no lines"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(WrittenCapture, UnknownExtensionAndMissingFolderAreRefused) {
    const Capture written = Simulate(1000, kRate);
    try {
        // No format is passed, so it has to come from the extension. An unknown one counts as bad
        // input, whereas the missing folder below is a write failure whose message must name the
        // path.
        vornak::WriteCaptureFile(written, mDir.File("sim.txt"));
        ADD_FAILURE() << "wrote a .txt";
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitBadInput);
    }
    try {
        vornak::WriteCaptureFile(written, mDir.File("missing/sim.vcd"));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitWriteFailure);
        EXPECT_NE(std::string(e.what()).find("missing/sim.vcd"), std::string::npos) << e.what();
    }
}

// sigrok's own SPI decoder, given our file, finds the three MOSI words of
// every enable window.
TEST_F(WrittenCapture, SigrokCliDecodesBothFormats) {
    // command -v gives a nonzero status when the program is not found. The skip also returns from
    // the test, so nothing is simulated or written then.
    if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sigrok-cli is not installed";
    const Capture written = Simulate(1000, kRate);
    for (const char* file : {"sim.sr", "sim.vcd"}) {
        SCOPED_TRACE(file);
        const std::string path = mDir.File(file);
        vornak::WriteCaptureFile(written, path);
        // Standard error is merged into the output, so a warning or a decoder error from
        // sigrok-cli also makes the comparison fail. Four windows of three words give twelve
        // lines, and the values 03, 07 and 0B are absent because they are sent outside the enable
        // window.
        const std::string output =
            testsupport::RunShell(
                "sigrok-cli -i '" + path +
                "' -P spi:clk=CLOCK:mosi=MOSI:miso=MISO:cs=ENABLE:cpol=0:cpha=1 -A spi=mosi-data 2>&1")
                .output;
        // Four transactions fit in 1000 samples, the last one's fourth word
        // outside the enable window as always.
        EXPECT_EQ(output, "spi-1: 00\nspi-1: 01\nspi-1: 02\nspi-1: 04\nspi-1: 05\nspi-1: 06\n"
                          "spi-1: 08\nspi-1: 09\nspi-1: 0A\nspi-1: 0C\nspi-1: 0D\nspi-1: 0E\n");
    }
}

} // namespace
} // namespace simtest
