// The host's side of the SDK: what the vornak command uses to drive an
// analyzer made by a plug-in. The plug-in never includes this.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <Analyzer.h>
#include <AnalyzerHelpers.h>

#include "Access.h"
#include "Capture.h"
#include "ResultsStore.h"

namespace sdkhost {

// A failure the host reports to the user: a plug-in assertion, a file that
// could not be written, a misuse of the host API.
class SDK_API HostError : public std::runtime_error {
  public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

enum class WorkerState { Idle, Running, EndOfData, Stopped, Failed };

// A part of the capture for one worker: it starts at `begin`, every line at
// its level there, and ends at `end` as if the capture ended there.
struct WorkerSpan {
    U64 begin = 0;
    U64 end = AnalyzerChannelData::kWholeLine;
    // No other worker reads the capture any more: this one frees what it
    // has passed, where the capture allows it, as a whole run does.
    bool alone = false;
};

// Where a capture may be cut so that its parts, framed apart, join into what
// one worker would have written: at a sample where `restLine` has stood at
// `restLevel` since an earlier sample and stays there one sample more, at
// least `paceTransitions` transitions of `paceLine` into a part. It holds for
// a worker that begins every packet afresh after such a rest and writes
// nothing of a packet outside its active stretch (as a chip-select gives),
// except frames left open for the next packet commit to close. The worker
// makes `startCommits` packet commits as it starts, before it reads: those
// close nothing; any later commit of a part closes what earlier parts left
// open.
struct CutRule {
    U32 restLine = 0;
    BitState restLevel = BIT_HIGH;
    U32 paceLine = 0;
    U64 paceTransitions = U64{1} << 18;
    // While the capture is still being read and less than the pace is
    // there, a part of at least this many is cut from what is there, so
    // that the parts keep up with a reader slower than they are.
    U64 leastTransitions = U64{1} << 14;
    U64 startCommits = 1;
};
// The error of a worker that ran out of memory (std::bad_alloc), so that the
// host can tell it apart from the plug-in's own failures.
constexpr const char* kWorkerOutOfMemory = "out of memory";

// Export progress: (frames done, frame total); answer true to cancel.
using ExportProgress = std::function<bool(U64, U64)>;

// Wraps an analyzer the host holds (not owned). Every call into the plug-in
// turns an AnalyzerAssertError into a HostError naming the message.
class SDK_API AnalyzerHost {
  public:
    explicit AnalyzerHost(Analyzer& analyzer);
    // Leaves the analyzer alone (it may be destroyed first); the analyzer's
    // destructor stops a worker still running.
    ~AnalyzerHost();
    AnalyzerHost(const AnalyzerHost&) = delete;
    AnalyzerHost& operator=(const AnalyzerHost&) = delete;

    Analyzer& GetAnalyzer() const;

    // The capture's sample rate and trigger sample become the analyzer's.
    // The analyzer may free what its worker has passed where the capture
    // says so (releaseBehind): it holds the capture as its own.
    void SetCapture(std::shared_ptr<Capture> capture);
    std::shared_ptr<const Capture> GetCapture() const;
    void SetTriggerSample(U64 trigger_sample);
    void SetSimulationSampleRate(U32 sample_rate_hz);

    AnalyzerSettings* GetSettings() const; // null until the analyzer hands one over
    AnalyzerResults* GetResults() const;   // null until SetupResults

    // Plug-in calls, guarded.
    bool SetSettingsFromInterfaces();
    void LoadSettings(const std::string& settings);
    std::string SaveSettings();
    void SetupResults();

    // Runs WorkerThread on a thread of its own until the data ends or
    // StopWorker is called.
    void StartWorker();
    // The worker over one span of the capture, on a helper (below): it paces
    // no reader and keeps every transition.
    void StartWorker(const WorkerSpan& span);
    // Frames the capture in parts cut by `rule`, each on one of `helpers`
    // (analyzers of the same plug-in, with the same settings and capture),
    // several at once, and joins their results in order into this
    // analyzer's: the frames, packets and markers of one worker. State,
    // progress, stop and the reader's pace are this analyzer's, as with
    // StartWorker. The helpers' own results are made afresh for each part.
    void StartWorkers(const std::vector<AnalyzerHost*>& helpers, const CutRule& rule);
    void StopWorker();
    // Waits up to timeout_ms (0: forever); true once the worker has ended.
    bool WaitForWorker(U32 timeout_ms);
    WorkerState GetWorkerState() const;
    // Why a failed worker failed; kWorkerOutOfMemory where memory ran out.
    std::string GetWorkerError() const;
    U64 GetProgressSample() const; // last ReportProgress

    // Makes the calling thread read the results as the worker writes them
    // (see ResultsStore::FollowOnThisThread), or read them as they are.
    void FollowWorker(bool follow) const;

    // Result strings of one request. Requests from several threads never
    // mix: each thread's strings are its own, and the plug-in is called one
    // request at a time unless its results allow concurrent requests
    // (AnalyzerResults::AllowConcurrentTextRequests).
    std::vector<std::string> Bubble(U64 frame_index, const Channel& channel, DisplayBase base);
    std::vector<std::string> FrameTabular(U64 frame_index, DisplayBase base);
    std::vector<std::string> PacketTabular(U64 packet_index, DisplayBase base);
    std::vector<std::string> TransactionTabular(U64 transaction_index, DisplayBase base);

    // Runs GenerateExportFile. Throws HostError when the file could not be
    // opened or written (with the reason). Returns false when cancelled.
    bool Export(const std::string& file, DisplayBase base, U32 user_id, ExportProgress progress);

    // Simulation mode.
    U32 GenerateSimulationData(U64 newest_sample_requested, U32 device_sample_rate,
                               SimulationChannelDescriptor** channels);

  private:
    Analyzer& mAnalyzer;
};

// Internal to the SDK; declared here so the SDK's own sources share it.
struct AnalyzerContext;

} // namespace sdkhost
