// Capture files written into a fresh temporary folder, read back through
// ReadCapture; sigrok sessions built with libzip.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <host/Capture.h>

#include "host/capture/CaptureReader.h"
#include "support/Cases.h"
#include "support/ZipFile.h"

namespace readertest {

using testsupport::ZipEntry;

// "samplerate=16 MHz\nunitsize=1\n..." inside the [device 1] section.
std::string SrMetadataText(const std::string& deviceLines);

class ReaderTest : public ::testing::Test {
  protected:
    ReaderTest();
    ~ReaderTest() override;

    std::string Write(const std::string& name, const std::string& content);
    std::string WriteZip(const std::string& name, const std::vector<ZipEntry>& entries);
    // A session of the given device lines and chunk contents logic-1-1 ...
    std::string WriteSession(const std::string& name, const std::string& deviceLines,
                             const std::vector<std::string>& chunks);

    std::shared_ptr<sdkhost::Capture> Read(const std::string& path, const vornak::ReadOptions& options = {});
    // The message of the bad-input error that reading must give.
    std::string ReadError(const std::string& path, const vornak::ReadOptions& options = {});

    const std::string& Dir() const { return mDir; }

  private:
    std::string mDir;
};

// Transitions of the line called `name`; fails the test when there is none.
const sdkhost::CaptureLine& LineNamed(const sdkhost::Capture& capture, const std::string& name);
std::vector<std::string> Names(const sdkhost::Capture& capture);
bool HasWarning(const sdkhost::Capture& capture, const std::string& word);

using testsupport::MentionsAll;

// Changes per bit found by looking at every sample on its own.
std::vector<std::vector<U64>> NaiveTransitions(const std::string& samples, unsigned unit, unsigned bits);
// Runs of held levels with bursts of changes, some across chunk ends.
std::string SparseSamples(std::size_t count, unsigned unit, unsigned seed);
// One-byte samples: random levels changing nearly every sample, held stretches between.
std::string BusySamples(std::size_t count, unsigned seed);

using testsupport::CaseName;

} // namespace readertest
