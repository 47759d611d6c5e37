// What the SDK keeps per analyzer: the capture it reads, the worker thread
// and its outcome, and the export in progress. Shared by the SDK's sources.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AnalyzerChannelData.h"
#include "RunThread.h"
#include "host/AnalyzerHost.h"
#include "host/Capture.h"

namespace sdkhost {

struct AnalyzerContext {
    explicit AnalyzerContext(Analyzer& owner) : analyzer(owner) {}

    Analyzer& analyzer;

    std::shared_ptr<Capture> capture;
    U32 sampleRate = 0;
    U64 triggerSample = 0;
    U32 simulationSampleRate = 0;

    AnalyzerSettings* settings = nullptr; // not owned
    AnalyzerResults* results = nullptr;   // not owned

    // The capture the running worker reads; kept alive for the whole run even
    // if the host swaps captures meanwhile.
    std::shared_ptr<Capture> runCapture;
    std::vector<std::unique_ptr<AnalyzerChannelData>> channels;
    WorkerSpan span;    // what the running worker reads
    bool paces = false; // whether it paces the capture's reader

    std::atomic<bool> stop{false};
    std::atomic<WorkerState> state{WorkerState::Idle};
    std::atomic<U64> progress{0};

    // Guards starting and joining the worker, so that two host threads never
    // do both at once.
    std::mutex threadMutex;
    RunThread worker;
    // Signalled when the worker has stored its final state.
    std::mutex endMutex;
    std::condition_variable ended;
    std::string error; // under endMutex

    // Serialises result-string requests from several host threads, unless
    // the results allow them at once.
    std::mutex textMutex;
    // One export at a time; the callback lives only during the export.
    std::mutex exportMutex;
    ExportProgress exportProgress;
    bool exportCancelled = false;
};

// The worker's own context on the worker thread, null elsewhere: lets
// KillThread called from inside the worker avoid joining itself.
AnalyzerContext* CurrentWorkerContext();

// Runs `body` (the analyzer's worker loop, or parts of it on helpers) on the
// calling thread and records how it ended.
void RunWorker(AnalyzerContext& context, const std::function<void()>& body);

// Frames the run's capture in parts on `helpers`, joining their results into
// the context's own.
void RunParts(AnalyzerContext& context, const std::vector<AnalyzerHost*>& helpers, const CutRule& rule);

} // namespace sdkhost
