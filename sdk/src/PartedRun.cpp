// Framing a capture in parts on several analyzers at once: the capture is
// cut where the worker rests between packets, each part runs on a helper of
// its own, and the parts' results are joined in order into the analyzer's,
// so that they are those one worker would have written.
#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>

#include "AnalyzerContext.h"
#include "host/Access.h"
#include "host/ResultsStore.h"

namespace sdkhost {
namespace {

constexpr U32 kPollMs = 20;
constexpr U64 kNone = ~U64{0};

[[noreturn]] void Stopped() { throw AnalyzerWorkerExit(AnalyzerWorkerExit::Reason::StopRequested); }

// Finds the cuts in order, reading the lines as a worker does (waiting at the
// end of a capture still being read).
class Cutter {
  public:
    Cutter(AnalyzerContext& context, const CutRule& rule)
        : mContext(context), mCapture(*context.runCapture), mRule(rule),
          mRest(*context.channels.at(rule.restLine)) {}

    // The first cut at least the rule's pace after `from`; none when the rest
    // of the capture is one part.
    std::optional<U64> Next(U64 from) {
        const U64 target = PaceTarget(from);
        if (target == kNone) return std::nullopt;
        try {
            mRest.AdvanceToAbsPosition(target);
            for (;;) {
                if (mRest.GetBitState() != mRule.restLevel) mRest.AdvanceToNextEdge();
                // At rest since this sample or earlier, until the next edge.
                const U64 at = mRest.GetSampleNumber();
                const U64 next = mRest.GetSampleOfNextEdge();
                // A rest that lasts to the end holds no packet to frame apart.
                if (!mRest.DoMoreTransitionsExistInCurrentData()) return std::nullopt;
                if (next > at + 1) return at + 1;
                mRest.AdvanceToNextEdge();
            }
        } catch (const AnalyzerWorkerExit& exit) {
            if (exit.GetReason() == AnalyzerWorkerExit::Reason::StopRequested) throw;
            return std::nullopt;
        }
    }

  private:
    // The sample of the pace line's transition that completes the pace after
    // `from`, once it is read, or of the last one read where the reader lags
    // behind the parts; none when the capture ends first.
    U64 PaceTarget(U64 from) const {
        const TransitionList& list = mCapture.lines.at(mRule.paceLine).transitions;
        const U64 wanted = mRule.paceTransitions == 0 ? 0 : mRule.paceTransitions - 1;
        for (;;) {
            if (mContext.stop.load()) Stopped();
            U64 target = kNone;
            bool more = false;
            U64 seen = 0;
            const auto look = [&](const CaptureFeed::Extent& extent) {
                const U64 first = list.UpperBound(from);
                more = !extent.complete && !extent.failed;
                seen = extent.samples;
                if (first + wanted < list.size())
                    target = list[first + wanted];
                else if (more && list.size() > first + std::min(wanted, mRule.leastTransitions))
                    target = list.back();
            };
            if (mCapture.feed) {
                mCapture.feed->WithLines(look);
            } else {
                CaptureFeed::Extent whole;
                whole.samples = mCapture.sampleCount;
                whole.complete = true;
                look(whole);
            }
            if (target != kNone) return target < seen ? target : kNone;
            if (!more) return kNone;
            mCapture.feed->WaitBeyond(seen, &mContext.stop);
        }
    }

    AnalyzerContext& mContext;
    const Capture& mCapture;
    const CutRule mRule;
    AnalyzerChannelData& mRest;
};

// Copies one part's results to the end of the run's: its packets continue
// the run's, and frames a part left open join the next packet committed, as
// one worker's would, even where that packet holds no frame of its own.
void Join(const ResultsStore& from, ResultsStore& into, const CutRule& rule) {
    if (from.CommitsBeforeFirstFrame() > rule.startCommits) into.CommitPacket();
    for (const Channel& channel : from.MarkerChannels()) {
        const U64 markers = from.MarkerCount(channel);
        for (U64 i = 0; i < markers; ++i) {
            const MarkerRecord marker = from.GetMarker(channel, i);
            into.AddMarker(marker.sample, marker.type, channel);
        }
    }
    const U64 frames = from.FrameCount();
    const U64 packets = from.PacketCount();
    U64 packet = 0;
    U64 packetLast = packets > 0 ? from.PacketLastFrame(0) : kNone;
    for (U64 i = 0; i < frames; ++i) {
        into.AddFrame(from.GetFrame(i));
        if (i == packetLast) {
            into.CommitPacket();
            packetLast = ++packet < packets ? from.PacketLastFrame(packet) : kNone;
        }
        into.Commit();
    }
    into.Commit();
}

struct Part {
    U64 begin = 0;
    U64 end = kNone;
    AnalyzerHost* helper = nullptr;
};

// Stops the parts still running however the run ends.
class RunningParts {
  public:
    ~RunningParts() {
        for (const Part& part : parts)
            part.helper->StopWorker();
    }
    std::deque<Part> parts;
};

void Start(Part& part, bool keepMarkers) {
    part.helper->SetupResults();
    Access::Store(*part.helper->GetResults()).KeepMarkers(keepMarkers);
    part.helper->StartWorker(WorkerSpan{part.begin, part.end});
}

// Waits for the oldest part; its progress is the run's meanwhile.
void Await(AnalyzerContext& context, const Part& part) {
    while (!part.helper->WaitForWorker(kPollMs)) {
        if (context.stop.load()) Stopped();
        const U64 at = part.helper->GetProgressSample();
        if (at > context.progress.load(std::memory_order_relaxed))
            context.progress.store(at, std::memory_order_relaxed);
    }
}

// Nothing reads the lines before the oldest running part any more.
void ReleaseBefore(const Capture& capture, U64 sample) {
    const auto release = [&capture, sample] {
        for (const CaptureLine& line : capture.lines)
            const_cast<TransitionList&>(line.transitions).ReleaseBefore(sample);
    };
    if (capture.feed)
        capture.feed->WithLines([&release](const CaptureFeed::Extent&) { release(); });
    else
        release();
}

} // namespace

void RunParts(AnalyzerContext& context, const std::vector<AnalyzerHost*>& helpers, const CutRule& rule) {
    Cutter cutter(context, rule);
    ResultsStore& into = Access::Store(*context.results);
    const bool keepMarkers = into.KeepsMarkers();
    const Capture& capture = *context.runCapture;
    std::vector<AnalyzerHost*> idle(helpers.rbegin(), helpers.rend());
    RunningParts running;
    U64 next = 0;
    bool cutting = true;
    for (;;) {
        while (cutting && !idle.empty()) {
            const std::optional<U64> cut = cutter.Next(next);
            Part part{next, cut.value_or(WorkerSpan().end), idle.back()};
            idle.pop_back();
            Start(part, keepMarkers);
            running.parts.push_back(part);
            cutting = cut.has_value();
            if (cutting) next = *cut;
        }
        if (running.parts.empty()) return;
        const Part oldest = running.parts.front();
        Await(context, oldest);
        running.parts.pop_front();
        Join(Access::Store(*oldest.helper->GetResults()), into, rule);
        switch (oldest.helper->GetWorkerState()) {
        case WorkerState::Failed:
            throw std::runtime_error(oldest.helper->GetWorkerError());
        case WorkerState::Stopped:
            Stopped();
        case WorkerState::Idle:
        case WorkerState::Running:
        case WorkerState::EndOfData:
            break;
        }
        if (!running.parts.empty()) {
            context.progress.store(oldest.end, std::memory_order_relaxed);
            if (capture.releaseBehind) ReleaseBefore(capture, running.parts.front().begin);
        }
        idle.push_back(oldest.helper);
    }
}

} // namespace sdkhost
