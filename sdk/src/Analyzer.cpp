/*
 * Runs a plug-in's worker body, records how it ended, and gives the analyzer its channel lookup,
 * progress and stop handling. The state shared between threads lives in the AnalyzerContext that
 * each Analyzer owns. A stop travels as a flag: KillThread raises it, CheckIfThreadShouldExit
 * turns it into an exception on the worker, and RunWorker catches that and passes the outcome to
 * Finish.
 */
#include "Analyzer.h"
#include "host/Access.h"

#include <exception>
#include <new>
#include <string>

#include "AnalyzerContext.h"
#include "AnalyzerHelpers.h"

namespace sdkhost {
namespace {
// Null on a thread that is not inside RunWorker, which is how KillThread and the destructor tell a
// call from the worker itself.
thread_local AnalyzerContext* tWorkerContext = nullptr;

void Finish(AnalyzerContext& context, WorkerState state, std::string error) {
    // Whoever follows the results reads the rest now.
    if (context.results != nullptr) Access::Store(*context.results).EndRun();
    // A reader still at work must not wait for a worker that has ended.
    if (context.paces && context.runCapture && context.runCapture->feed) context.runCapture->feed->Unpace();
    {
        // The error is written before the state's release store, so a thread that loads the state
        // with acquire and sees the end also sees its reason.
        std::lock_guard<std::mutex> lock(context.endMutex);
        context.error = std::move(error);
        context.state.store(state, std::memory_order_release);
    }
    context.ended.notify_all();
}
} // namespace

AnalyzerContext* CurrentWorkerContext() { return tWorkerContext; }

void RunWorker(AnalyzerContext& context, const std::function<void()>& body) {
    tWorkerContext = &context;
    WorkerState state = WorkerState::EndOfData;
    std::string error;
    try {
        body();
        // A worker that returns by itself has run out of work.
        if (context.stop.load(std::memory_order_relaxed)) state = WorkerState::Stopped;
    } catch (const AnalyzerWorkerExit& exit) {
        switch (exit.GetReason()) {
        case AnalyzerWorkerExit::Reason::EndOfData:
            state = WorkerState::EndOfData;
            break;
        case AnalyzerWorkerExit::Reason::StopRequested:
            state = WorkerState::Stopped;
            break;
        }
    } catch (const AnalyzerAssertError& e) {
        state = WorkerState::Failed;
        error = e.what();
    } catch (const std::bad_alloc&) {
        // This handler has to precede std::exception, the base of bad_alloc; otherwise the error
        // would be what() and not the constant the host compares with.
        state = WorkerState::Failed;
        error = kWorkerOutOfMemory;
    } catch (const std::exception& e) {
        state = WorkerState::Failed;
        error = e.what();
    } catch (...) {
        state = WorkerState::Failed;
        error = "unknown exception in the worker";
    }
    tWorkerContext = nullptr;
    Finish(context, state, std::move(error));
}

} // namespace sdkhost

Analyzer::Analyzer() : mContext(std::make_unique<sdkhost::AnalyzerContext>(*this)) {}

// The derived destructor normally stopped the worker already; this catches
// one that did not, so the thread object is never destroyed while joinable.
Analyzer::~Analyzer() {
    if (sdkhost::CurrentWorkerContext() == mContext.get()) {
        // Destroyed by its own worker: the thread is left to end alone.
        mContext->stop.store(true);
        return;
    }
    KillThread();
}

void Analyzer::SetAnalyzerSettings(AnalyzerSettings* settings) { mContext->settings = settings; }

void Analyzer::SetAnalyzerResults(AnalyzerResults* results) {
    mContext->results = results;
    if (results != nullptr) sdkhost::Access::AttachContext(*results, mContext.get());
}

// The channel index is the position in the context's list: with 8 lines, index 7 is found and
// index 8 ends in the assertion. The context keeps ownership of the returned object.
AnalyzerChannelData* Analyzer::GetAnalyzerChannelData(const Channel& channel) {
    const auto& channels = mContext->channels;
    if (channel.mDeviceId == 0 && channel.mDataType == DIGITAL_CHANNEL &&
        channel.mChannelIndex < channels.size())
        return channels[channel.mChannelIndex].get();
    AnalyzerHelpers::Assert(("no captured line for channel (device " + std::to_string(channel.mDeviceId) +
                             ", index " + std::to_string(channel.mChannelIndex) + ")")
                                .c_str());
}

// The position is stored before the stop check, so it is recorded even when this call throws.
void Analyzer::ReportProgress(U64 sample_number) {
    mContext->progress.store(sample_number, std::memory_order_relaxed);
    CheckIfThreadShouldExit();
}

void Analyzer::CheckIfThreadShouldExit() {
    if (mContext->stop.load(std::memory_order_relaxed))
        throw AnalyzerWorkerExit(AnalyzerWorkerExit::Reason::StopRequested);
}

// The flag goes up before the join, which would otherwise last until the data ends. On the
// worker's own thread only the flag is set, since a thread cannot join itself.
void Analyzer::KillThread() {
    sdkhost::AnalyzerContext& context = *mContext;
    context.stop.store(true);
    if (sdkhost::CurrentWorkerContext() == &context) return;
    std::lock_guard<std::mutex> lock(context.threadMutex);
    context.worker.Join();
}

U32 Analyzer::GetSampleRate() { return mContext->sampleRate; }

U32 Analyzer::GetSimulationSampleRate() { return mContext->simulationSampleRate; }

U64 Analyzer::GetTriggerSample() { return mContext->triggerSample; }

sdkhost::AnalyzerContext& sdkhost::Access::Context(const Analyzer& analyzer) { return *analyzer.mContext; }

Analyzer2::Analyzer2() = default;

Analyzer2::~Analyzer2() = default;

void Analyzer2::SetupResults() {}
