/*
 * Turns the name of a benchmark input into a decoded capture. A name is resolved against the input
 * folder, read once per process and shared by later callers; DecodedCapture then wires an analyzer
 * and its host to that capture. Its constructor only assigns the channels, and the decoding waits
 * for Run.
 */
#include "bench/support/BenchSupport.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <sys/stat.h>

#include "host/capture/CaptureReader.h"

namespace benchsupport {

namespace {
// The rate given for .bin inputs, which are bare samples and carry none of their own.
constexpr U32 kSessionRate = 24000000;
constexpr U32 kMosiLine = 0, kMisoLine = 1, kClockLine = 2, kEnableLine = 3;
} // namespace

std::string InputDir() {
    const char* dir = std::getenv("VORNAK_BENCH_INPUTS");
    // A variable set to nothing counts as unset.
    return dir != nullptr && *dir != '\0' ? dir : "/tmp/vornak-bench";
}

std::string InputPath(const std::string& file) { return InputDir() + "/" + file; }

// A missing file and an empty one both give 0 bytes, so either counts as absent.
bool HaveInput(const std::string& file) { return FileBytes(file) != 0; }

U64 FileBytes(const std::string& file) {
    struct stat st {};
    return ::stat(InputPath(file).c_str(), &st) == 0 ? static_cast<U64>(st.st_size) : 0;
}

std::string ScratchPath(const std::string& file) {
    struct stat st {};
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) return "/dev/shm/vornak-bench-" + file;
    return InputPath(file);
}

// If the read throws, the slot stays null and the next call tries again. The map keeps every
// loaded capture until the process ends.
std::shared_ptr<sdkhost::Capture> Load(const std::string& file) {
    static std::map<std::string, std::shared_ptr<sdkhost::Capture>> loaded;
    auto& slot = loaded[file];
    if (!slot) {
        vornak::ReadOptions options;
        // The length test keeps `size() - 4` from wrapping round on short names; "C-10k.bin" has 9
        // characters and is compared from position 5.
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".bin") == 0) options.rate = kSessionRate;
        slot = vornak::ReadCapture(InputPath(file), options);
    }
    return slot;
}

// The host is built on *mAnalyzer, so the analyzer must be declared before it in the class:
// declaration order decides, not this list.
DecodedCapture::DecodedCapture(std::shared_ptr<sdkhost::Capture> capture, LineUse use)
    : mAnalyzer(std::make_unique<Vornak>()), mHost(std::make_unique<sdkhost::AnalyzerHost>(*mAnalyzer)) {
    mHost->SetCapture(std::move(capture));
    auto& settings = *static_cast<VornakSettings*>(mHost->GetSettings());
    settings.mMosiChannel = sdkhost::CaptureChannel(kMosiLine);
    settings.mMisoChannel = use.miso ? sdkhost::CaptureChannel(kMisoLine) : UNDEFINED_CHANNEL;
    settings.mClockChannel = sdkhost::CaptureChannel(kClockLine);
    settings.mEnableChannel = use.enable ? sdkhost::CaptureChannel(kEnableLine) : UNDEFINED_CHANNEL;
}

// The host wrapper first; the analyzer's destructor stops its worker.
DecodedCapture::~DecodedCapture() { mHost.reset(); }

void DecodedCapture::Run() {
    mHost->SetupResults();
    mHost->StartWorker();
    mHost->WaitForWorker(0);
    // Any other end state throws, so that a decode cut short is not counted as a full run.
    if (mHost->GetWorkerState() != sdkhost::WorkerState::EndOfData)
        throw std::runtime_error("the worker did not reach the end of the data: " + mHost->GetWorkerError());
}

Channel DecodedCapture::Mosi() const { return sdkhost::CaptureChannel(kMosiLine); }
// Gives the MISO line even when `use.miso` left it unassigned in the settings.
Channel DecodedCapture::Miso() const { return sdkhost::CaptureChannel(kMisoLine); }

} // namespace benchsupport
