#include "host/AnalyzerHost.h"

#include <chrono>
#include <utility>

#include "AnalyzerContext.h"
#include "FileErrors.h"

namespace sdkhost {
namespace {

// How far (in samples) a capture still being read may run ahead of the
// worker: about a second of samples at 64 MHz.
constexpr U64 kReadAhead = U64{64} << 20;

// Every call into the plug-in goes through here: its assertions become the
// host's errors, naming the message.
template <class F> auto Guarded(F&& call) -> decltype(call()) {
    // Only assertions are translated; an exception of another type passes through as it is.
    try {
        return call();
    } catch (const AnalyzerAssertError& e) {
        throw HostError(e.what());
    }
}

// Idle counts as ended, so a wait in that state returns at once instead of blocking for a run
// nobody started.
bool Ended(WorkerState state) {
    switch (state) {
    case WorkerState::Idle:
    case WorkerState::EndOfData:
    case WorkerState::Stopped:
    case WorkerState::Failed:
        return true;
    case WorkerState::Running:
        return false;
    }
    return true;
}

// Clears the export callback however the export ends.
class ExportScope {
  public:
    ExportScope(AnalyzerContext& context, ExportProgress progress) : mContext(context) {
        mContext.exportProgress = std::move(progress);
        // Outlives the scope on purpose: Export reads it after the destructor has run, so it is
        // reset here and not there.
        mContext.exportCancelled = false;
        // Files and errors are kept per thread, so this closes and forgets only what earlier calls
        // on this same thread left behind.
        ClearFileErrors();
    }
    ~ExportScope() { mContext.exportProgress = nullptr; }
    // A copy's destructor would clear the callback while the export is still using it.
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;

  private:
    AnalyzerContext& mContext;
};

} // namespace

AnalyzerHost::AnalyzerHost(Analyzer& analyzer) : mAnalyzer(analyzer) {}

// Touches nothing: the analyzer may already be gone, and its own destructor
// stops the worker (which keeps the capture it reads alive by itself).
AnalyzerHost::~AnalyzerHost() = default;

Analyzer& AnalyzerHost::GetAnalyzer() const { return mAnalyzer; }

void AnalyzerHost::SetCapture(std::shared_ptr<Capture> capture) {
    AnalyzerContext& context = Access::Context(mAnalyzer);
    if (context.state.load() == WorkerState::Running)
        throw HostError("cannot change the capture while decoding");
    context.sampleRate = capture ? capture->sampleRate : 0;
    context.triggerSample = capture ? capture->triggerSample : 0;
    context.capture = std::move(capture);
}

std::shared_ptr<const Capture> AnalyzerHost::GetCapture() const { return Access::Context(mAnalyzer).capture; }

// Replaces the trigger taken from the capture; the next SetCapture overwrites it again.
void AnalyzerHost::SetTriggerSample(U64 trigger_sample) {
    Access::Context(mAnalyzer).triggerSample = trigger_sample;
}

void AnalyzerHost::SetSimulationSampleRate(U32 sample_rate_hz) {
    Access::Context(mAnalyzer).simulationSampleRate = sample_rate_hz;
}

AnalyzerSettings* AnalyzerHost::GetSettings() const { return Access::Context(mAnalyzer).settings; }

AnalyzerResults* AnalyzerHost::GetResults() const { return Access::Context(mAnalyzer).results; }

namespace {
AnalyzerSettings& SettingsOf(const AnalyzerHost& host) {
    AnalyzerSettings* settings = host.GetSettings();
    if (settings == nullptr) throw HostError("the analyzer has no settings");
    return *settings;
}

AnalyzerResults& ResultsOf(const AnalyzerHost& host) {
    AnalyzerResults* results = host.GetResults();
    if (results == nullptr) throw HostError("the analyzer has no results yet");
    return *results;
}
} // namespace

// The result is the plug-in's own answer; an assertion inside it surfaces as HostError, not as
// false.
bool AnalyzerHost::SetSettingsFromInterfaces() {
    AnalyzerSettings& settings = SettingsOf(*this);
    return Guarded([&] { return settings.SetSettingsFromInterfaces(); });
}

// The plug-in gets a plain C string, so it sees the text only up to the first NUL character.
void AnalyzerHost::LoadSettings(const std::string& text) {
    AnalyzerSettings& settings = SettingsOf(*this);
    Guarded([&] { settings.LoadSettings(text.c_str()); });
}

std::string AnalyzerHost::SaveSettings() {
    AnalyzerSettings& settings = SettingsOf(*this);
    return Guarded([&] {
        const char* text = settings.SaveSettings();
        // Copied before the call returns, because the pointer may lead into a buffer that the next
        // SaveSettings overwrites. Null becomes an empty string.
        return std::string(text != nullptr ? text : "");
    });
}

void AnalyzerHost::SetupResults() {
    auto* analyzer = dynamic_cast<Analyzer2*>(&mAnalyzer);
    // An analyzer not derived from Analyzer2 has no such step, so the call does nothing rather
    // than fail.
    if (analyzer == nullptr) return;
    if (Access::Context(mAnalyzer).state.load() == WorkerState::Running)
        throw HostError("cannot set up results while decoding");
    Guarded([&] { analyzer->SetupResults(); });
}

namespace {
// What a run is: the worker over the whole capture, over one part of it, or
// parts on helpers.
enum class RunKind { Whole, Part, Parts };

// Starts `body` on the worker thread over `span` of the capture.
void Launch(AnalyzerContext& context, const WorkerSpan& span, RunKind kind, std::function<void()> body) {
    if (context.state.load() == WorkerState::Running) throw HostError("the worker is already running");
    if (!context.capture) throw HostError("no capture to decode");
    if (context.results == nullptr) throw HostError("the analyzer has no results yet");
    if (span.begin >= span.end) throw HostError("an empty span of the capture");
    std::lock_guard<std::mutex> lock(context.threadMutex);
    context.worker.Join();
    context.runCapture = context.capture;
    context.span = span;
    const bool pace = kind != RunKind::Part;
    context.paces = pace && context.runCapture->feed != nullptr;
    context.channels.clear();
    context.stop.store(false);
    Capture& capture = *context.runCapture;
    // Parts read lines that others read too: only a whole run's worker, or
    // a part framed alone, frees what it has passed.
    const bool release = capture.releaseBehind && (kind == RunKind::Whole || span.alone);
    // A capture still being read has its length in the feed alone (its
    // reader sets sampleCount at the end).
    const U64 length = capture.feed ? 0 : capture.sampleCount;
    for (CaptureLine& line : capture.lines)
        context.channels.push_back(
            std::make_unique<AnalyzerChannelData>(line, length, &context.stop, capture.feed.get(),
                                                  release ? &line.transitions : nullptr, span.end));
    // A part begins with every line at its level there, before whoever
    // started it frees what lies before it.
    try {
        for (auto& channel : context.channels)
            channel->AdvanceToAbsPosition(span.begin);
    } catch (const AnalyzerWorkerExit&) {
        throw HostError("a span that begins past the capture's end");
    }
    context.progress.store(span.begin);
    // A reader still at work keeps a few stretches ahead of the worker.
    if (context.paces) capture.feed->Pace(&context.progress, kReadAhead);
    Access::Store(*context.results).BeginRun();
    {
        std::lock_guard<std::mutex> endLock(context.endMutex);
        context.error.clear();
        context.state.store(WorkerState::Running);
    }
    context.worker.Start([&context, body = std::move(body)] { RunWorker(context, body); });
}
} // namespace

void AnalyzerHost::StartWorker() {
    // The lambda captures the analyzer and not this host, so the host may be destroyed while the
    // worker runs.
    Analyzer& analyzer = mAnalyzer;
    Launch(Access::Context(mAnalyzer), WorkerSpan(), RunKind::Whole,
           [&analyzer] { analyzer.WorkerThread(); });
}

void AnalyzerHost::StartWorker(const WorkerSpan& span) {
    Analyzer& analyzer = mAnalyzer;
    Launch(Access::Context(mAnalyzer), span, RunKind::Part, [&analyzer] { analyzer.WorkerThread(); });
}

// The list of helpers is copied into the worker, but the hosts it points to are not, so they must
// live until the run ends.
void AnalyzerHost::StartWorkers(const std::vector<AnalyzerHost*>& helpers, const CutRule& rule) {
    if (helpers.empty()) return StartWorker();
    AnalyzerContext& context = Access::Context(mAnalyzer);
    Launch(context, WorkerSpan(), RunKind::Parts,
           [&context, helpers, rule] { RunParts(context, helpers, rule); });
}

void AnalyzerHost::StopWorker() { mAnalyzer.KillThread(); }

bool AnalyzerHost::WaitForWorker(U32 timeout_ms) {
    AnalyzerContext& context = Access::Context(mAnalyzer);
    {
        std::unique_lock<std::mutex> lock(context.endMutex);
        auto done = [&] { return Ended(context.state.load()); };
        if (timeout_ms == 0)
            context.ended.wait(lock, done);
        else if (!context.ended.wait_for(lock, std::chrono::milliseconds(timeout_ms), done))
            return false;
    }
    std::lock_guard<std::mutex> lock(context.threadMutex);
    context.worker.Join();
    return true;
}

WorkerState AnalyzerHost::GetWorkerState() const { return Access::Context(mAnalyzer).state.load(); }

// Returns a copy taken under the lock. Launch clears the text, so it belongs to the latest run.
std::string AnalyzerHost::GetWorkerError() const {
    AnalyzerContext& context = Access::Context(mAnalyzer);
    std::lock_guard<std::mutex> lock(context.endMutex);
    return context.error;
}

U64 AnalyzerHost::GetProgressSample() const { return Access::Context(mAnalyzer).progress.load(); }

void AnalyzerHost::FollowWorker(bool follow) const {
    if (const AnalyzerResults* results = GetResults()) Access::Store(*results).FollowOnThisThread(follow);
}

namespace {
// The strings are the calling thread's own; the plug-in's own state behind
// them is shared unless its results say otherwise.
template <class F>
std::vector<std::string> Texts(AnalyzerContext& context, AnalyzerResults& results, F&& call) {
    std::unique_lock<std::mutex> lock(context.textMutex, std::defer_lock);
    if (!Access::Store(results).ConcurrentTexts()) lock.lock();
    results.ClearResultStrings();
    Guarded(call);
    return Access::Store(results).ResultStrings();
}
} // namespace

std::vector<std::string> AnalyzerHost::Bubble(U64 frame_index, const Channel& channel, DisplayBase base) {
    AnalyzerResults& results = ResultsOf(*this);
    // The plug-in works on a copy, so whatever it does to the channel stays away from the
    // caller's.
    Channel copy = channel;
    return Texts(Access::Context(mAnalyzer), results,
                 [&] { results.GenerateBubbleText(frame_index, copy, base); });
}

std::vector<std::string> AnalyzerHost::FrameTabular(U64 frame_index, DisplayBase base) {
    AnalyzerResults& results = ResultsOf(*this);
    return Texts(Access::Context(mAnalyzer), results,
                 [&] { results.GenerateFrameTabularText(frame_index, base); });
}

std::vector<std::string> AnalyzerHost::PacketTabular(U64 packet_index, DisplayBase base) {
    AnalyzerResults& results = ResultsOf(*this);
    return Texts(Access::Context(mAnalyzer), results,
                 [&] { results.GeneratePacketTabularText(packet_index, base); });
}

std::vector<std::string> AnalyzerHost::TransactionTabular(U64 transaction_index, DisplayBase base) {
    AnalyzerResults& results = ResultsOf(*this);
    return Texts(Access::Context(mAnalyzer), results,
                 [&] { results.GenerateTransactionTabularText(transaction_index, base); });
}

// Returns false if the user cancelled, and throws if the plug-in asserts or a file could not be
// written.
bool AnalyzerHost::Export(const std::string& file, DisplayBase base, U32 user_id, ExportProgress progress) {
    AnalyzerResults& results = ResultsOf(*this);
    AnalyzerContext& context = Access::Context(mAnalyzer);
    // The context has one progress callback and one cancel flag, so exports run one at a time.
    std::lock_guard<std::mutex> lock(context.exportMutex);
    std::vector<FileError> errors;
    {
        ExportScope scope(context, std::move(progress));
        try {
            Guarded([&] { results.GenerateExportFile(file.c_str(), base, user_id); });
        } catch (...) {
            TakeFileErrors(); // closes what the failed export left open
            throw;
        }
        // Must run on the thread that generated the export, since the errors are kept per thread.
        errors = TakeFileErrors();
    }
    // Checked before the cancel flag, so a failed write is reported even for a cancelled export.
    // Only the first error is named.
    if (!errors.empty())
        throw HostError("cannot write " + errors.front().path + ": " + errors.front().reason);
    return !context.exportCancelled;
}

// Uses the rate passed in here, not the one kept by SetSimulationSampleRate.
U32 AnalyzerHost::GenerateSimulationData(U64 newest_sample_requested, U32 device_sample_rate,
                                         SimulationChannelDescriptor** channels) {
    return Guarded([&] {
        return mAnalyzer.GenerateSimulationData(newest_sample_requested, device_sample_rate, channels);
    });
}

} // namespace sdkhost
