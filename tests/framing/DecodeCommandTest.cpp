// vornak decode: JSON Lines of frames and markers, the refusals, failed
// writes that leave nothing behind, and Ctrl-C during the run.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FramingFixture.h"
#include "host/capture/CaptureWriter.h"
#include "host/cli/Commands.h"
#include "host/cli/ExitStatus.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/session/DecodeSession.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/InProcess.h"
#include "support/StopAtLook.h"

namespace framingtest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Exercises the decode command mostly in process, once as the built program, and twice through
// DecodeSession directly where a test must choose the sample rate or the moment of interruption.
// Most tests start from SyntheticCapture, which writes bus.vcd into the test's own directory and
// records the edges of its first word. Outputs land in the same directory and are read back as raw
// lines for exact text or as parsed JSON for values. The fixture empties that directory before
// each test and removes it afterwards.
const std::string kPlugin = std::string(VORNAK_BIN_DIR) + "/libvornak.so";
// This lies beside the source directory, not in it, so it may be absent; the tests that read it
// skip when their file is missing.
const fs::path kAllModes = fs::path(VORNAK_SOURCE_DIR) / ".." / "shared" / "captures" / "spi" / "allmodes";

using Outcome = testsupport::InProcessOutcome;

// Keeps the exact text, which parsed JSON would lose: key order and spacing. A file that cannot be
// opened gives an empty list, so callers check the size before indexing.
std::vector<std::string> RawLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A line that is not valid JSON, an empty one included, makes parse throw and so fails the test.
std::vector<json> ReadLines(const fs::path& file) {
    std::vector<json> lines;
    for (const std::string& line : RawLines(file))
        lines.push_back(json::parse(line));
    return lines;
}

class DecodeCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path, so different tests running at once do not share
        // files.
        dir =
            fs::path(::testing::TempDir()) /
            ("vornak_decode_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reached TearDown; its leftovers would upset the checks that
        // list the directory.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // One packet 0x5A 0x6B, then an enable period with the clock away from
    // idle, whose error frame no later packet takes in.
    fs::path SyntheticCapture() {
        SpiWaveform bus;
        bus.Gap(8).Packet({0x5A, 0x6B}, {0x01, 0x02});
        // The first toggle takes the clock away from idle before enable goes active, and the last
        // one brings it back only after enable has left, so the whole period counts as bad.
        bus.ClockEdge().Gap(8).Select().Gap(8).Deselect().Gap(8).ClockEdge().Gap(8);
        firstWord = bus.Words()[0];
        const fs::path file = dir / "bus.vcd";
        vornak::WriteCaptureFile(*bus.Build(), file.string());
        return file;
    }

    // The command in process, as main() would run it.
    Outcome Decode(std::vector<std::string> args) {
        return testsupport::RunInProcess(vornak::AddDecodeCommand, "decode", std::move(args), kPlugin);
    }

    // Nothing but the named files, so no staging file was left behind.
    std::vector<std::string> Files() const { return testsupport::FileNames(dir); }

    fs::path dir;
    // Set by SyntheticCapture only. Expected samples come from these recorded edges, so they
    // follow the waveform's timing instead of repeating it as numbers.
    testsupport::SpiWordRecord firstWord;
};

TEST_F(DecodeCommand, WritesOneObjectPerFrameAndPerMarker) {
    const fs::path capture = SyntheticCapture();
    const Outcome o = Decode(
        {capture.string(), "--frames", (dir / "f.jsonl").string(), "--markers", (dir / "m.jsonl").string()});
    ASSERT_EQ(o.status, 0) << o.message;

    const std::vector<json> frames = ReadLines(dir / "f.jsonl");
    // Two words and the error frame of the bad enable period.
    ASSERT_EQ(frames.size(), 3u);
    // Compared as text to pin key order and number format: 0x5A is written as 90, and flags 2
    // marks the first word of a packet. The last word carries 4 and the error frame 0x81.
    EXPECT_EQ(RawLines(dir / "f.jsonl")[0], R"({"index":0,"start":)" + std::to_string(firstWord.firstEdge) +
                                                R"(,"end":)" + std::to_string(firstWord.lastEdge) +
                                                R"(,"mosi":90,"miso":1,"flags":2,"packet":0})");
    EXPECT_EQ(frames[1]["mosi"], 0x6B);
    EXPECT_EQ(frames[1]["flags"], 4);
    EXPECT_EQ(frames[1]["index"], 1);
    EXPECT_EQ(frames[2]["flags"], 0x81);
    EXPECT_TRUE(frames[2]["packet"].is_null());

    const std::vector<json> markers = ReadLines(dir / "m.jsonl");
    // Eight sampling edges for each of the two words make 16, and the error square is the
    // seventeenth.
    ASSERT_EQ(markers.size(), 17u);
    EXPECT_EQ(RawLines(dir / "m.jsonl")[0],
              R"({"sample":)" + std::to_string(firstWord.sampleEdges[0]) + R"(,"channel":"CLOCK","type":5})");
    for (const json& m : markers)
        EXPECT_EQ(m["channel"], "CLOCK");
    EXPECT_EQ(markers[0]["type"], 5); // CPOL 0, CPHA 1: falling edges
    // The error square comes last, on the clock line like the others, at the sample where the
    // error frame starts.
    EXPECT_EQ(markers[16]["type"], 3);
    EXPECT_EQ(markers[16]["sample"], frames[2]["start"]);
}

TEST_F(DecodeCommand, PrintsFramesOfARealCaptureOnStandardOutput) {
    const fs::path capture = kAllModes / "spi_0x5a6b_cpol0_cpha1_trigger_none_ok.sr";
    if (!fs::exists(capture)) GTEST_SKIP() << "no capture " << capture;
    const testsupport::CommandResult run =
        testsupport::RunVornak("decode '" + capture.string() + "' --cpha 1 --frames -");
    const std::string& out = run.output;
    ASSERT_EQ(run.status, 0) << out;

    std::istringstream lines(out);
    std::vector<json> frames;
    // Each line of the output must parse, so any other text mixed into it fails the test.
    for (std::string line; std::getline(lines, line);)
        frames.push_back(json::parse(line));
    ASSERT_EQ(frames.size(), 4u) << out;
    // The capture holds two enable periods, each sending 0x6B before 0x5A, the reverse of how the
    // file name reads. Flags 2 and 4 mark the first and last word, and packets count from 0.
    const int mosi[] = {0x6B, 0x5A, 0x6B, 0x5A};
    const int flags[] = {2, 4, 2, 4};
    const int packet[] = {0, 0, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i]["mosi"], mosi[i]) << i;
        EXPECT_EQ(frames[i]["flags"], flags[i]) << i;
        EXPECT_EQ(frames[i]["packet"], packet[i]) << i;
    }
}

TEST_F(DecodeCommand, TheSameCaptureAsVcdGivesTheSameFrames) {
    const fs::path sr = kAllModes / "spi_0x5a6b_cpol0_cpha1_trigger_none_ok.sr";
    if (!fs::exists(sr)) GTEST_SKIP() << "no capture " << sr;
    const fs::path vcd = dir / "same.vcd";
    // Reading the file and writing it out again puts both the writer and the VCD reader under
    // test; the two decodes below then differ only in their input file.
    vornak::WriteCaptureFile(*vornak::ReadCapture(sr.string(), vornak::ReadOptions()), vcd.string());

    ASSERT_EQ(Decode({sr.string(), "--frames", (dir / "sr.jsonl").string()}).status, 0);
    ASSERT_EQ(Decode({vcd.string(), "--frames", (dir / "vcd.jsonl").string()}).status, 0);

    const auto fromSr = ReadLines(dir / "sr.jsonl");
    // Without this count, two empty outputs would compare equal and pass.
    EXPECT_EQ(fromSr.size(), 4u);
    EXPECT_EQ(fromSr, ReadLines(dir / "vcd.jsonl"));
}

struct Refusal {
    const char* name;
    int status;
    const char* reason;
};

TEST_F(DecodeCommand, RefusesOrFailsWithoutLeavingAnything) {
    const fs::path capture = SyntheticCapture();
    // Taken before any case runs, so that a command which truncated or overwrote its own input
    // would show at the end.
    const std::string before = std::to_string(fs::file_size(capture));
    // A directory standing where an output file should go, to make that write fail.
    fs::create_directory(dir / "taken");
    const std::string in = capture.string();
    // Names the capture with an extra "." in the path, so comparing the paths as plain strings
    // would not find the match.
    const std::string same = (dir / "." / "bus.vcd").string();
    const std::string nowhere = (dir / "no" / "such" / "f.jsonl").string();
    const std::string folder = (dir / "taken").string();
    const std::string fine = (dir / "f.jsonl").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* reason;
    };
    // The first six cases are clashes between paths, refused as bad input; the last two are
    // failures to write. In the last one the frames path is usable, yet f.jsonl must not remain
    // once the markers fail.
    const Case cases[] = {
        {{in, "--frames", in}, vornak::kExitBadInput, "same file as the input"},
        {{in, "--markers", same}, vornak::kExitBadInput, "same file as the input"},
        {{in, "--frames", fine, "--markers", fine}, vornak::kExitBadInput, "same file"},
        {{in, "--frames", "-", "--markers", "-"}, vornak::kExitBadInput, "standard output"},
        {{in, "--frames", fine, "--export", fine}, vornak::kExitBadInput, "same file as the --export output"},
        {{in, "--markers", fine, "--bubbles", fine},
         vornak::kExitBadInput,
         "same file as the --bubbles output"},
        {{in, "--frames", nowhere}, vornak::kExitWriteFailure, "No such file or directory"},
        {{in, "--frames", fine, "--markers", folder}, vornak::kExitWriteFailure, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome o = Decode(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.message.find(c.reason), std::string::npos) << o.message;
        // The same two names are expected after every case, so a leftover from one case cannot
        // pass unnoticed into the next.
        EXPECT_EQ(Files(), (std::vector<std::string>{"bus.vcd", "taken"}));
        EXPECT_TRUE(fs::is_empty(dir / "taken"));
    }
    EXPECT_EQ(std::to_string(fs::file_size(capture)), before);
}

TEST_F(DecodeCommand, RefusesASampleRateBelowThePluginsMinimum) {
    SpiWaveform bus;
    bus.Gap(8).Packet({0x5A});
    vornak::DecodeSession session(kPlugin);
    // Caught by hand because both the exit status and the message are examined. FAIL returns from
    // the test, so an accepted capture ends it here.
    try {
        session.Open(bus.Build(16, 9999));
        FAIL() << "a 9999 Hz capture was accepted";
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitBadInput);
        EXPECT_NE(std::string(e.what()).find("below the plug-in's minimum of 10000 Hz"), std::string::npos)
            << e.what();
    }
    // One hertz more is accepted, which fixes the limit as inclusive, and the same session can be
    // opened again after a refusal.
    EXPECT_NO_THROW(session.Open(bus.Build(16, 10000)));
}

TEST_F(DecodeCommand, CtrlCStopsTheWorkerWithStatus130) {
    const fs::path capture = SyntheticCapture();
    vornak::DecodeSession session(kPlugin);
    // The session is used in this order: open the capture, apply the settings, then run.
    session.Open(capture.string(), vornak::ReadOptions());
    vornak::ApplySettings(session, vornak::SettingsOptions());
    const testsupport::StopAtLook stop(1);
    try {
        session.Run(false, stop);
        FAIL() << "the run was not interrupted";
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitInterrupted);
    }
    // The capture is short, so the worker may reach the end of the data before the stop takes
    // hold. Either state will do, as long as the worker is no longer running.
    const sdkhost::WorkerState state = session.Host().GetWorkerState();
    EXPECT_TRUE(state == sdkhost::WorkerState::Stopped || state == sdkhost::WorkerState::EndOfData);
}

TEST_F(DecodeCommand, SummaryPrintsTheCounts) {
    const fs::path capture = SyntheticCapture();
    // Declared outside the lambda because StandardOutputOf hands back the printed text, leaving
    // the command's outcome to be carried out by reference.
    Outcome o;
    const std::string out = testsupport::StandardOutputOf([&] {
        o = Decode({capture.string(), "--summary"});
    });
    ASSERT_EQ(o.status, 0) << o.message;
    // The three frames include the error frame, which belongs to no packet, so only one packet is
    // counted.
    EXPECT_EQ(out, "frames:       3\npackets:      1\nerror frames: 1\n");
}

} // namespace
} // namespace framingtest
