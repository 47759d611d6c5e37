// Captures made with real logic analyzers. Each file's name gives its SPI
// mode and the value sent in every enable window; the windows themselves are
// read straight off the capture's enable line, so the worker is checked
// against the wire and not against itself.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "FramingFixture.h"
#include "framing/FrameFlags.h"
#include "host/capture/CaptureReader.h"
#include "support/CaptureNames.h"
#include "support/ChannelLines.h"

namespace framingtest {
namespace {

namespace fs = std::filesystem;

const fs::path kCaptures = testsupport::RealCaptures();
using testsupport::CapturesEndingIn;

// The words of one window, in the order they are sent.
const std::map<std::string, std::vector<U64>> kWindowWords = {
    {"0x35", {0x35}},
    {"0x5a", {0x5A}},
    {"0x5a6b", {0x6B, 0x5A}},
    {"0x5a6b7c8d9e", {0x5A, 0x6B, 0x7C, 0x8D, 0x9E}},
};

struct Window {
    U64 begin;
    U64 end;
    bool closed; // the enable line leaves its active level inside the capture
    U64 clockEdges;
};

U64 EdgesBetween(const sdkhost::CaptureLine& line, U64 after, U64 upTo) {
    const auto& t = line.transitions;
    return t.UpperBound(upTo) - t.UpperBound(after);
}

// Every window that begins inside the capture, from the enable line alone.
std::vector<Window> EnableWindows(const sdkhost::Capture& capture, const testsupport::LineChannels& lines,
                                  BitState active) {
    const sdkhost::CaptureLine& enable = capture.lines[lines.enable.mChannelIndex];
    const sdkhost::CaptureLine& clock = capture.lines[lines.clock.mChannelIndex];
    std::vector<Window> windows;
    BitState level = enable.initial;
    for (std::size_t i = 0; i < enable.transitions.size(); ++i) {
        level = Invert(level);
        if (level != active) continue;
        const bool closed = i + 1 < enable.transitions.size();
        const U64 begin = enable.transitions[i];
        const U64 end = closed ? enable.transitions[i + 1] : capture.sampleCount;
        windows.push_back({begin, end, closed, EdgesBetween(clock, begin, end)});
    }
    return windows;
}

using testsupport::ModeFromName;
using testsupport::NamedMode;

class RealCapture : public FramingTest {
  protected:
    // Reads the file, maps the lines by their names and sets the mode.
    std::shared_ptr<sdkhost::Capture> Load(const fs::path& file, const NamedMode& mode,
                                           testsupport::LineChannels& lines) {
        auto capture = vornak::ReadCapture(file.string(), vornak::ReadOptions());
        lines = testsupport::MapLines(*capture);
        testsupport::UseNamedMode(Settings(), lines, mode);
        return capture;
    }

    // Every window carries the file's words; one that the capture cuts off
    // keeps only its whole words, 16 clock edges each.
    void CheckWindows(const fs::path& file) {
        const NamedMode mode = ModeFromName(file.filename().string());
        ASSERT_EQ(kWindowWords.count(mode.value), 1u) << mode.value;
        const std::vector<U64>& words = kWindowWords.at(mode.value);
        testsupport::LineChannels lines;
        const auto capture = Load(file, mode, lines);
        const Decoded d = Decode(capture);
        const std::vector<Window> windows = EnableWindows(*capture, lines, mode.enableActive);
        ASSERT_FALSE(windows.empty());

        std::size_t next = 0;
        for (const Window& w : windows) {
            SCOPED_TRACE("window at sample " + std::to_string(w.begin));
            const std::size_t whole =
                w.closed ? words.size() : std::min<std::size_t>(words.size(), w.clockEdges / 16);
            std::vector<U64> mosi;
            std::vector<U8> flags;
            for (; next < d.frames.size() && d.frames[next].mStartingSampleInclusive < w.end; ++next) {
                EXPECT_GT(d.frames[next].mStartingSampleInclusive, w.begin);
                mosi.push_back(d.frames[next].mData1);
                flags.push_back(d.frames[next].mFlags);
            }
            EXPECT_EQ(mosi,
                      std::vector<U64>(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(whole)));
            if (flags.empty()) continue;
            EXPECT_EQ(flags.front() & FRAME_FLAG_PACKET_FIRST, FRAME_FLAG_PACKET_FIRST);
            EXPECT_EQ((flags.back() & FRAME_FLAG_PACKET_LAST) != 0, w.closed);
        }
        EXPECT_EQ(next, d.frames.size()) << "frames outside every window";
        EXPECT_TRUE(d.ErrorMarkerSamples().empty());
    }
};

TEST_F(RealCapture, WholeCapturesCarryTheirValueInEveryWindow) {
    const auto files = CapturesEndingIn(kCaptures / "allmodes", "_ok.sr");
    if (files.empty()) GTEST_SKIP() << "no captures in " << kCaptures;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        CheckWindows(file);
    }
}

TEST_F(RealCapture, CutCapturesDropThePartialWordAndKeepTheWholeOnes) {
    const auto files = CapturesEndingIn(kCaptures / "allmodes", "_incomplete.sr");
    if (files.empty()) GTEST_SKIP() << "no captures in " << kCaptures;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        CheckWindows(file);
    }
}

struct WidthCapture {
    const char* file;
    U32 bits;
    BitState cpol;
    AnalyzerEnums::Edge cpha;
    bool enable;
    std::vector<U64> mosi;
    std::vector<U64> miso; // empty: MISO is not in the capture
};

TEST_F(RealCapture, WordWidthsDecodeAtTheirWidth) {
    const WidthCapture cases[] = {
        {"16bit_spi.sr", 16, BIT_LOW, AnalyzerEnums::LeadingEdge, true, {0xFF03}, {0x0500}},
        {"40bit_spi.sr", 40, BIT_LOW, AnalyzerEnums::LeadingEdge, true, {0xAB00000000}, {0xFFFFFFFF15}},
        // Its enable line stays active throughout, so the run goes without one.
        {"9bit_spi.sr",
         9,
         BIT_HIGH,
         AnalyzerEnums::TrailingEdge,
         false,
         {0x02A, 0x100, 0x150, 0x100, 0x150, 0x02C, 0x100, 0x100, 0x100},
         {}},
    };
    for (const WidthCapture& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = kCaptures / "wordwidths" / c.file;
        if (!fs::exists(file)) GTEST_SKIP() << "no capture " << file;
        auto capture = vornak::ReadCapture(file.string(), vornak::ReadOptions());
        vornak::ChannelChoice choice;
        if (!c.enable) choice.enable = "none";
        if (c.miso.empty()) choice.miso = "none";
        const testsupport::LineChannels lines = testsupport::MapLines(*capture, choice);
        NamedMode mode; // MSB first, enable active low
        mode.cpol = c.cpol;
        mode.cpha = c.cpha;
        testsupport::UseNamedMode(Settings(), lines, mode);
        Settings().mBitsPerWord = c.bits;

        const Decoded d = Decode(capture);

        EXPECT_EQ(d.Mosi(), c.mosi);
        std::vector<U64> miso;
        for (const Frame& f : d.frames)
            miso.push_back(f.mData2);
        if (!c.miso.empty()) {
            EXPECT_EQ(miso, c.miso);
        }
        ASSERT_FALSE(d.frames.empty());
        const U8 lastFlag = c.enable ? FRAME_FLAG_PACKET_LAST : 0;
        EXPECT_EQ(d.frames.front().mFlags & FRAME_FLAG_PACKET_FIRST, FRAME_FLAG_PACKET_FIRST);
        EXPECT_EQ(d.frames.back().mFlags & FRAME_FLAG_PACKET_LAST, lastFlag);
    }
}

} // namespace
} // namespace framingtest
