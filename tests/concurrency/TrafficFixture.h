// TRF7970A traffic long enough that a worker is still adding frames while
// other threads read them, and the ways a host reads results back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace concurrencytest {

// `packets` packets cycling through a register read, a register write, a
// direct command and a continuous read of three registers.
std::shared_ptr<sdkhost::Capture> Traffic(std::size_t packets);

// An empty copy of `whole` (names, levels, rate) with a feed, freeing
// behind its reader, for Feed to hand the transitions over.
std::shared_ptr<sdkhost::Capture> FedCopyOf(const sdkhost::Capture& whole);
// The capture's transitions handed over in `pieces` stretches, each
// published with the samples it covers, then the capture finished.
void Feed(const sdkhost::Capture& whole, sdkhost::Capture& live, std::size_t pieces);

// The committed frames, compared field by field.
bool SameFrames(const std::vector<Frame>& a, const std::vector<Frame>& b);

// The lines of a text file, each with its line feed; a last line without
// one is kept as it is, so a cut line shows.
std::vector<std::string> LinesOf(const std::string& path);

class Concurrency : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A path in this test's own folder.
    std::string Path(const std::string& name) const;

    // The transcript and texts of `capture` from a run that nobody
    // disturbed: the reference the busy runs are held to.
    struct Reference {
        std::vector<Frame> frames;
        std::vector<std::vector<std::string>> mosiBubbles, misoBubbles, tabular;
        std::vector<std::string> transcript;
    };
    Reference QuietRun(const std::shared_ptr<sdkhost::Capture>& capture);

    std::string mDir;
};

// MOSI, MISO, CLOCK and ENABLE on lines 0..3, SPI mode 1, 8 bits.
void UseTraffic(testsupport::AnalyzerUnderTest& underTest);

} // namespace concurrencytest
