#include "host/session/DecodeSession.h"

#include <algorithm>
#include <filesystem>

#include <host/Access.h>
#include <iostream>
#include <new>
#include <thread>

#include "host/capture/CaptureRange.h"
#include "host/io/Cores.h"
#include "host/io/Errors.h"
#include "host/io/ProgressBar.h"
#include "host/session/CaptureNotes.h"
#include "host/session/PluginContract.h"

namespace vornak {

namespace {

constexpr U32 kPollMs = 100;
// A part holds at least this many clock edges: thousands of words, so that
// starting a part costs little beside framing it.
constexpr U64 kPartEdges = U64{1} << 18;
constexpr unsigned kMostWorkers = 8;

// The workers that suit the machine: the outputs and the reader need cores
// of their own, and on a small machine one worker does best.
unsigned DefaultWorkers() {
    const unsigned cores = UsableCores();
    if (cores < 4) return 1;
    return std::min(cores - 2, kMostWorkers);
}

} // namespace

DecodeSession::DecodeSession(const std::string& plugin_path)
    : mPlugin(plugin_path), mAnalyzer(mPlugin.Create()) {
    mHost = std::make_unique<sdkhost::AnalyzerHost>(*mAnalyzer);
}

// The host wrapper goes first (it stops a worker still running), then the
// analyzer, and the library last.
DecodeSession::~DecodeSession() { mHost.reset(); }

namespace {
// What the reader had to guess or round would otherwise pass unseen.
void PrintReadWarnings(const sdkhost::Capture& capture) {
    for (const std::string& warning : capture.warnings)
        std::cerr << "vornak: warning: " << capture.source << ": " << warning << "\n";
}
} // namespace

void DecodeSession::Open(const std::string& capture_path, const ReadOptions& read, bool stream) {
    ReadOptions reading = read;
    reading.showProgress = StandardErrorIsTerminal();
    std::error_code error;
    mLive = capture_path == "-" || !std::filesystem::is_regular_file(capture_path, error);
    if (stream) {
        mStream = std::make_unique<CaptureStream>(capture_path, reading);
        // A file's own fault is told before what its rate means for the
        // plug-in: a file (not a stream) is read to its end first.
        std::shared_ptr<sdkhost::Capture> capture = mStream->Capture();
        if (capture->sampleRate < mAnalyzer->GetMinimumSampleRateHz() && capture_path != "-") WholeCapture();
        Open(std::move(capture));
        return;
    }
    std::shared_ptr<sdkhost::Capture> capture = ReadCapture(capture_path, reading);
    PrintReadWarnings(*capture);
    Open(std::move(capture));
}

void DecodeSession::WholeCapture() {
    if (!mStream) return;
    mStream->Finish();
    PrintReadWarnings(*mStream->Capture());
    mStream.reset();
}

void DecodeSession::Open(std::shared_ptr<sdkhost::Capture> capture) {
    const U32 minimum = mAnalyzer->GetMinimumSampleRateHz();
    if (capture->sampleRate < minimum)
        BadInput(capture->source + ": the sample rate of " + std::to_string(capture->sampleRate) +
                 " Hz is below the plug-in's minimum of " + std::to_string(minimum) + " Hz");
    mCapture = std::move(capture);
    mHost->SetCapture(mCapture);
}

void DecodeSession::CheckChannels(const std::string& settingsFile) const {
    // A settings file may name channels this capture does not have: another
    // device, an analog channel, an index beyond its lines.
    const sdkhost::Capture& capture = *mCapture;
    const std::size_t lines = capture.lines.size();
    const std::string who =
        settingsFile.empty() ? "the settings put " : "the settings file " + settingsFile + " puts ";
    for (const auto& announced : sdkhost::Access::Channels(*mHost->GetSettings())) {
        if (!announced.used) continue;
        const Channel& channel = announced.channel;
        if (channel.mDataType != DIGITAL_CHANNEL)
            BadInput(who + announced.label + " on an analog channel; " + capture.source +
                     " holds digital lines only");
        if (channel.mDeviceId != 0)
            BadInput(who + announced.label + " on device " + std::to_string(channel.mDeviceId) + ", but " +
                     capture.source + " is one device, device 0");
        if (channel.mChannelIndex >= lines)
            BadInput(who + announced.label + " on channel " + std::to_string(channel.mChannelIndex) +
                     ", but " + capture.source + " has channels 0 to " + std::to_string(lines - 1));
    }
}

void DecodeSession::Restrict(U64 first, U64 end, bool fromGiven, bool toGiven) {
    RestrictCapture(*mCapture, first, end);
    mFirstSample = first;
    mFromGiven = fromGiven;
    mToGiven = toGiven;
}

std::vector<std::string> DecodeSession::Notes() {
    return EdgeNotes(*mCapture, ShapeOf(*mHost), {mFirstSample, mFromGiven, mToGiven});
}

void DecodeSession::Run(bool show_progress, const StopToken& stop) {
    Start();
    Wait(show_progress, stop);
}

void DecodeSession::Setup() {
    // A stored string may leave the clock unassigned; the worker cannot run without it.
    if (mHost->GetSettings() != nullptr &&
        !contract::AssignedLines(mHost->GetSettings()).Has(contract::SpiLine::Clock))
        BadInput("the clock line is unassigned; choose it with --clock");
    mHost->SetupResults();
    // The plug-in's decoder finds packets by the frames' flags: what
    // followers are shown and what is kept for them goes by the same packets.
    sdkhost::Access::Store(Results()).MarkPackets(contract::kFramePacketFirst, contract::kFramePacketLast);
    if (!mKeepMarkers) sdkhost::Access::Store(Results()).KeepMarkers(false);
    if (mFreeFrames) sdkhost::Access::Store(Results()).FreeFramesBehindFollowers(true);
    mSetUp = true;
}

void DecodeSession::Start() {
    if (!mSetUp) Setup();
    mSetUp = false;
    if (const std::optional<sdkhost::CutRule> rule = PartRule()) {
        const unsigned workers = mFraming.workers == 0 ? DefaultWorkers() : mFraming.workers;
        if (workers > 1) {
            mHost->StartWorkers(MakeHelpers(workers), *rule);
            return;
        }
    }
    mHost->StartWorker();
}

// The worker ends a packet where the enable line leaves its active level and
// begins the next afresh at its next activation; nothing of a packet lies
// outside its active stretch but an idle-clock error frame, which joins the
// next packet committed. So the capture may be cut where enable rests.
std::optional<sdkhost::CutRule> DecodeSession::PartRule() const {
    const SpiShape shape = ShapeOf(*mHost);
    if (shape.enable < 0 || shape.clock < 0 || mLive) return std::nullopt;
    sdkhost::CutRule rule;
    rule.restLine = static_cast<U32>(shape.enable);
    rule.restLevel = shape.enableActiveHigh ? BIT_LOW : BIT_HIGH;
    rule.paceLine = static_cast<U32>(shape.clock);
    rule.paceTransitions = mFraming.partEdges == 0 ? kPartEdges : mFraming.partEdges;
    return rule;
}

// Analyzers of the same plug-in with the same settings, on the same capture.
std::vector<sdkhost::AnalyzerHost*> DecodeSession::MakeHelpers(unsigned count) {
    const std::string settings = mHost->SaveSettings();
    while (mHelpers.size() < count) {
        Helper helper{mPlugin.Create(), nullptr};
        helper.host = std::make_unique<sdkhost::AnalyzerHost>(*helper.analyzer);
        helper.host->LoadSettings(settings);
        mHelpers.push_back(std::move(helper));
    }
    std::vector<sdkhost::AnalyzerHost*> hosts;
    for (unsigned i = 0; i < count; ++i) {
        mHelpers[i].host->SetCapture(mCapture);
        hosts.push_back(mHelpers[i].host.get());
    }
    return hosts;
}

void DecodeSession::ReadOnce(bool markers, bool frames) {
    // The lines no setting names are never read: a reader still at work
    // frees them as it hands them over.
    std::vector<bool> unread(mCapture->lines.size(), true);
    const contract::AssignedLines lines(mHost->GetSettings());
    for (const contract::SpiLine line : {contract::SpiLine::Mosi, contract::SpiLine::Miso,
                                         contract::SpiLine::Clock, contract::SpiLine::Enable}) {
        const int index = lines.Index(line);
        if (index >= 0 && static_cast<std::size_t>(index) < unread.size())
            unread[static_cast<std::size_t>(index)] = false;
    }
    auto mark = [&] {
        mCapture->releaseBehind = true;
        mCapture->unread = unread;
    };
    if (mCapture->feed)
        mCapture->feed->WithLines([&](const sdkhost::CaptureFeed::Extent&) { mark(); });
    else
        mark();
    mKeepMarkers = markers;
    mFreeFrames = frames;
}

void DecodeSession::Wait(bool show_progress, const StopToken& stop) {
    // A capture still being read has no known length yet.
    ProgressBar bar(show_progress, mStream ? mCapture->feed->Now().expected : mCapture->sampleCount,
                    "framing");
    for (;;) {
        if (stop.Requested()) {
            mHost->StopWorker();
            bar.Clear();
            Interrupted();
        }
        if (mHost->WaitForWorker(kPollMs)) break;
        bar.Update(mHost->GetProgressSample());
    }
    bar.Clear();
    // A read that failed ended the worker's data early: its failure is the one to tell.
    WholeCapture();
    if (mHost->GetWorkerState() == sdkhost::WorkerState::Failed) {
        const std::string error = mHost->GetWorkerError();
        if (error == sdkhost::kWorkerOutOfMemory) throw std::bad_alloc();
        throw sdkhost::HostError("the analyzer failed: " + error);
    }
    // What the capture's edges cost is said, never left silent.
    const SpiShape shape = ShapeOf(*mHost);
    for (const std::string& note : Notes())
        std::cerr << "vornak: warning: " << note << "\n";
    const std::string nothing = NothingDecodedNote(*mCapture, shape, Results());
    if (!nothing.empty()) std::cerr << "vornak: warning: " << nothing << "\n";
}

AnalyzerResults& DecodeSession::Results() {
    AnalyzerResults* results = mHost->GetResults();
    if (results == nullptr) throw sdkhost::HostError("the analyzer made no results object");
    return *results;
}

std::string DecodeSession::LineName(const Channel& channel) const {
    const char* label = contract::AssignedLines(mHost->GetSettings()).LabelOn(channel);
    if (*label != '\0') return label;
    if (mCapture && channel.mDeviceId == 0 && channel.mChannelIndex < mCapture->lines.size())
        return mCapture->lines[channel.mChannelIndex].name;
    return "";
}

} // namespace vornak
