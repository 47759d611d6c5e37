/*
 * Sets up an analyzer inside a host with an edgeless four-line capture, so that tests can put
 * frames straight into the results object and ask for bubbles and exports. The constructor loads
 * the capture and the trigger, then assigns both data lines. Each later assignment goes through
 * the settings interfaces and sets the results up again, so frames are added after it. Exports
 * pass through a temporary file and come back as text, ready for the golden comparison.
 */
#include "support/ResultsFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "framing/FrameFlags.h"

namespace resultstest {

namespace {

constexpr U32 kMosiLine = 0, kMisoLine = 1, kClockLine = 2, kEnableLine = 3;

std::shared_ptr<sdkhost::Capture> EmptyCapture() {
    auto capture = std::make_shared<sdkhost::Capture>();
    capture->format = "simulation";
    capture->source = "hand-made frames";
    capture->sampleRate = kRate;
    capture->sampleCount = U64{1} << 40;
    // The order of the names must match the line constants above, because channels are assigned by
    // position.
    for (const char* name : {"MOSI", "MISO", "CLK", "CS"}) {
        sdkhost::CaptureLine line;
        line.name = name;
        capture->lines.push_back(line);
    }
    return capture;
}

} // namespace

ResultsTest::ResultsTest() : mAnalyzer(std::make_unique<Vornak>()) {
    mHost = std::make_unique<sdkhost::AnalyzerHost>(*mAnalyzer);
    mSettings = dynamic_cast<VornakSettings*>(mHost->GetSettings());
    EXPECT_NE(mSettings, nullptr);
    mHost->SetCapture(EmptyCapture());
    mHost->SetTriggerSample(0);
    Assign(true, true);
}

// The host was built on a reference to the analyzer, so it has to go first.
ResultsTest::~ResultsTest() { mHost.reset(); }

void ResultsTest::Assign(bool mosi, bool miso) {
    // Through the dialog, as a host does, so that the channel announcements
    // follow the fields.
    mSettings->mMosiChannelInterface->SetChannel(mosi ? sdkhost::CaptureChannel(kMosiLine)
                                                      : UNDEFINED_CHANNEL);
    mSettings->mMisoChannelInterface->SetChannel(miso ? sdkhost::CaptureChannel(kMisoLine)
                                                      : UNDEFINED_CHANNEL);
    mSettings->mClockChannelInterface->SetChannel(sdkhost::CaptureChannel(kClockLine));
    mSettings->mEnableChannelInterface->SetChannel(sdkhost::CaptureChannel(kEnableLine));
    // A refused assignment returns from here, so the results are not set up on settings that were
    // turned down.
    ASSERT_TRUE(mHost->SetSettingsFromInterfaces());
    mHost->SetupResults();
}

void ResultsTest::AddFrame(U64 start, U64 mosi, U64 miso, U8 flags) {
    Frame frame;
    frame.mStartingSampleInclusive = start;
    // The end is inclusive: a frame starting at 1000 ends at 1095 and covers 96 samples, 4
    // microseconds at kRate.
    frame.mEndingSampleInclusive = start + 95;
    frame.mData1 = mosi;
    frame.mData2 = miso;
    frame.mFlags = flags;
    Results().AddFrame(frame);
    Results().CommitResults();
}

void ResultsTest::AddPacket(const std::vector<Word>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        U8 flags = 0;
        if (i == 0) flags |= FRAME_FLAG_PACKET_FIRST;
        // A lone word meets both conditions and carries both flags.
        if (i + 1 == words.size()) flags |= FRAME_FLAG_PACKET_LAST;
        AddFrame(words[i].start, words[i].mosi, words[i].miso, flags);
    }
    ClosePacket();
}

void ResultsTest::AddErrorFrame(U64 start, U64 end) {
    Frame frame;
    frame.mStartingSampleInclusive = start;
    frame.mEndingSampleInclusive = end;
    frame.mFlags = FRAME_FLAG_ERROR | FRAME_FLAG_DISPLAY_AS_ERROR;
    Results().AddFrame(frame);
    Results().CommitResults();
}

void ResultsTest::ClosePacket() {
    Results().CommitPacketAndStartNewPacket();
    Results().CommitResults();
}

std::string ResultsTest::Export(DisplayBase base, U64 cancelAfter, U64* calls, bool* finished) {
    // The counter gives each export in this process its own file name.
    static int serial = 0;
    const std::string path = ::testing::TempDir() + "results_export_" + std::to_string(++serial) + ".txt";
    U64 count = 0;
    // The count goes up before it is compared, so 3 cancels at the third call, while 0 never
    // matches because the first call already counts as 1.
    const bool done = mHost->Export(path, base, 0, [&](U64, U64) { return ++count == cancelAfter; });
    if (calls != nullptr) *calls = count;
    if (finished != nullptr) *finished = done;
    std::string text = ReadFile(path);
    std::remove(path.c_str());
    return text;
}

std::vector<std::string> ResultsTest::MosiBubble(U64 frame) {
    return mHost->Bubble(frame, mSettings->mMosiChannel, Hexadecimal);
}

std::vector<std::string> ResultsTest::MisoBubble(U64 frame) {
    return mHost->Bubble(frame, mSettings->mMisoChannel, Hexadecimal);
}

void ExpectGolden(const std::string& actual, const std::string& name) {
    const std::string path = std::string(VORNAK_SOURCE_DIR) + "/tests/golden/results/" + name;
    const char* update = std::getenv("VORNAK_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        // Update mode writes and returns without comparing, so the test cannot fail on a
        // difference in this mode.
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, ReadFile(path)) << "golden file " << path;
}

} // namespace resultstest
