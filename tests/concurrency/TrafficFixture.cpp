/*
 * Generates repeatable SPI traffic, decodes it once without disturbance and keeps the results as
 * the reference for the concurrent tests. A capture can be decoded whole, or copied without its
 * transitions and then fed piece by piece from another thread, in which case the copy has to be
 * made before the feeding starts. The waveform and the analyzer settings use the same SPI mode and
 * must be changed together. Files go to a folder that is emptied before and removed after each
 * test.
 */
#include "TrafficFixture.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace concurrencytest {

namespace fs = std::filesystem;
using testsupport::SpiWaveform;

std::shared_ptr<sdkhost::Capture> Traffic(std::size_t packets) {
    testsupport::SpiMode mode;
    mode.halfPeriod = 2;
    SpiWaveform bus(mode);
    for (std::size_t p = 0; p < packets; ++p) {
        // Keeps the data within one 8-bit word, so the values repeat every 256 packets: packet 301
        // writes 301 & 0xFF = 0x2D.
        const U64 n = p & 0xFF;
        switch (p % 4) {
        case 0:
            bus.Packet({0x41, 0x00}, {0x00, n}); // read ISO Control
            break;
        case 1:
            bus.Packet({0x01, n}); // write ISO Control
            break;
        case 2:
            bus.Packet({0x83}); // direct command
            break;
        default:
            bus.Packet({0x60, 0x00, 0x00, 0x00}, {0x00, n, n ^ 0xFF, 0x5A}); // continuous read
            break;
        }
    }
    return bus.Build();
}

std::shared_ptr<sdkhost::Capture> FedCopyOf(const sdkhost::Capture& whole) {
    auto live = std::make_shared<sdkhost::Capture>();
    live->format = whole.format;
    live->source = whole.source;
    live->sampleRate = whole.sampleRate;
    live->lines.resize(whole.lines.size());
    for (std::size_t l = 0; l < whole.lines.size(); ++l) {
        live->lines[l].name = whole.lines[l].name;
        live->lines[l].initial = whole.lines[l].initial;
    }
    // `whole` is left untouched. The copy has its lines but no transitions until Feed publishes
    // them through this object.
    live->feed = std::make_shared<sdkhost::CaptureFeed>();
    live->releaseBehind = true;
    return live;
}

void Feed(const sdkhost::Capture& whole, sdkhost::Capture& live, std::size_t pieces) {
    // `pieces` must not be zero. The added 1 keeps the step above zero and covers the rounding, so
    // at most `pieces` stretches are published: 1000 samples in 300 pieces give a step of 4 and
    // 250 stretches.
    const U64 step = whole.sampleCount / pieces + 1;
    // One position per line, kept across the stretches, so that a transition is handed over once
    // and in order.
    std::vector<std::size_t> next(whole.lines.size(), 0);
    for (U64 end = step;; end += step) {
        const U64 known = std::min(end, whole.sampleCount);
        std::vector<sdkhost::TransitionList> pending(whole.lines.size());
        // The bound is exclusive: a transition at sample `known` belongs to the next stretch.
        for (std::size_t l = 0; l < whole.lines.size(); ++l)
            for (; next[l] < whole.lines[l].transitions.size() && whole.lines[l].transitions[next[l]] < known;
                 ++next[l])
                pending[l].push_back(whole.lines[l].transitions[next[l]]);
        live.feed->Publish(live, pending, known);
        // Checked after publishing, so the last, shorter stretch is handed over too, and an empty
        // capture still publishes once before it is finished.
        if (known == whole.sampleCount) break;
        std::this_thread::yield();
    }
    live.feed->Finish(live, whole.sampleCount);
}

bool SameFrames(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].mStartingSampleInclusive != b[i].mStartingSampleInclusive ||
            a[i].mEndingSampleInclusive != b[i].mEndingSampleInclusive || a[i].mData1 != b[i].mData1 ||
            a[i].mData2 != b[i].mData2 || a[i].mFlags != b[i].mFlags)
            return false;
    }
    return true;
}

std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // getline sets eof only when it ran into the end of the file before a line feed. "a\nb"
        // gives "a\n" and "b", while "a\n" gives one line and no empty one after it.
        if (!in.eof()) line += '\n';
        lines.push_back(line);
    }
    return lines;
}

void UseTraffic(testsupport::AnalyzerUnderTest& underTest) {
    testsupport::SpiMode mode;
    mode.halfPeriod = 2;
    underTest.UseSpi(mode);
}

void Concurrency::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    mDir = (fs::path(::testing::TempDir()) / ("vornak_concurrency_" + std::string(info->name()))).string();
    // Clears what an aborted earlier run may have left under the same test name.
    fs::remove_all(mDir);
    fs::create_directories(mDir);
}

void Concurrency::TearDown() { fs::remove_all(mDir); }

std::string Concurrency::Path(const std::string& name) const { return (fs::path(mDir) / name).string(); }

// Texts are asked for after the worker has ended, and entry i of each text list belongs to frame
// i.
Concurrency::Reference Concurrency::QuietRun(const std::shared_ptr<sdkhost::Capture>& capture) {
    testsupport::AnalyzerUnderTest quiet;
    UseTraffic(quiet);
    quiet.host->SetCapture(capture);
    testsupport::RunWorkerToEnd(*quiet.host);
    Reference reference;
    reference.frames = testsupport::CommittedFrames(*quiet.host->GetResults());
    const Channel mosi = quiet.Settings().mMosiChannel;
    const Channel miso = quiet.Settings().mMisoChannel;
    for (U64 i = 0; i < reference.frames.size(); ++i) {
        reference.mosiBubbles.push_back(quiet.host->Bubble(i, mosi, Hexadecimal));
        reference.misoBubbles.push_back(quiet.host->Bubble(i, miso, Hexadecimal));
        reference.tabular.push_back(quiet.host->FrameTabular(i, Hexadecimal));
    }
    const std::string file = Path("reference.txt");
    EXPECT_TRUE(quiet.host->Export(file, Hexadecimal, 0, [](U64, U64) { return false; }));
    reference.transcript = LinesOf(file);
    return reference;
}

} // namespace concurrencytest
