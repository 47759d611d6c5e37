// A results object filled by hand, frame by frame, the way the worker fills
// it, with a host around it to ask for texts and exports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <host/AnalyzerHost.h>

#include "plugin/Vornak.h"
#include "support/Files.h"

namespace resultstest {

constexpr U32 kRate = 24000000;

struct Word {
    U64 start;
    U64 mosi;
    U64 miso = 0;
};

class ResultsTest : public ::testing::Test {
  protected:
    ResultsTest();
    ~ResultsTest() override;

    // Which data lines are assigned; makes a fresh results object.
    void Assign(bool mosi, bool miso);
    void SetTrigger(U64 sample) { mHost->SetTriggerSample(sample); }

    // One frame, published at once as the worker does.
    void AddFrame(U64 start, U64 mosi, U64 miso, U8 flags);
    // Word frames flagged first and last, then closed into one packet.
    void AddPacket(const std::vector<Word>& words);
    // An idle-clock error frame: it joins the packet closed next.
    void AddErrorFrame(U64 start, U64 end);
    void ClosePacket();

    VornakResults& Results() { return *static_cast<VornakResults*>(mHost->GetResults()); }
    VornakSettings& Settings() { return *mSettings; }
    sdkhost::AnalyzerHost& Host() { return *mHost; }

    // The whole export file; `cancelAfter` answers cancel at that progress
    // call (0: never). `calls` receives the number of progress calls.
    std::string Export(DisplayBase base = Hexadecimal, U64 cancelAfter = 0, U64* calls = nullptr,
                       bool* finished = nullptr);

    std::vector<std::string> MosiBubble(U64 frame);
    std::vector<std::string> MisoBubble(U64 frame);

  private:
    std::unique_ptr<Vornak> mAnalyzer;
    std::unique_ptr<sdkhost::AnalyzerHost> mHost;
    VornakSettings* mSettings = nullptr;
};

using testsupport::ReadFile;
// Compares with a golden file under tests/golden/results/; with
// VORNAK_UPDATE_GOLDEN=1 in the environment it rewrites the file instead.
void ExpectGolden(const std::string& actual, const std::string& name);

} // namespace resultstest
