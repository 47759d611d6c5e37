// What the benchmark programs share: the generated inputs (written by
// gen_captures into $VORNAK_BENCH_INPUTS) and an analyzer run in process
// over a capture already in memory.
#pragma once

#include <memory>
#include <string>

#include <host/AnalyzerHost.h>
#include <host/Capture.h>

#include "plugin/Vornak.h"

namespace benchsupport {

// $VORNAK_BENCH_INPUTS, else /tmp/vornak-bench.
std::string InputDir();
std::string InputPath(const std::string& file);
bool HaveInput(const std::string& file);
U64 FileBytes(const std::string& file);
// A place for output files: /dev/shm where it exists, else the inputs' folder.
std::string ScratchPath(const std::string& file);

// Reads a generated input with the project's readers; raw binary is read at
// the rate of the sessions, 24 MHz. Kept for the life of the program, so
// that repetitions read it once.
std::shared_ptr<sdkhost::Capture> Load(const std::string& file);

// Which capture lines the analyzer decodes. The inputs put MOSI, MISO, CLK
// and CS on lines 0 to 3.
struct LineUse {
    bool miso = true;
    bool enable = true;
};

// A Vornak over a capture, default SPI mode (mode 1, 8 bits, MSB first).
class DecodedCapture {
  public:
    DecodedCapture(std::shared_ptr<sdkhost::Capture> capture, LineUse use);
    ~DecodedCapture();
    DecodedCapture(const DecodedCapture&) = delete;
    DecodedCapture& operator=(const DecodedCapture&) = delete;

    // SetupResults, then the worker to the end of the data.
    void Run();

    sdkhost::AnalyzerHost& Host() { return *mHost; }
    AnalyzerResults& Results() { return *mHost->GetResults(); }
    Channel Mosi() const;
    Channel Miso() const;

  private:
    std::unique_ptr<Vornak> mAnalyzer;
    std::unique_ptr<sdkhost::AnalyzerHost> mHost;
};

} // namespace benchsupport
