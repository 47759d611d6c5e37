// Framing a capture in parts on several analyzers at once: the capture is
// cut where the worker rests between packets, each part runs on a helper of
// its own, and the parts' results are joined in order into the analyzer's,
// so that they are those one worker would have written.
#include <algorithm>
#include <deque>
#include <stdexcept>

#include "AnalyzerContext.h"
#include "host/Access.h"
#include "host/ResultsStore.h"

namespace sdkhost {
namespace {

constexpr U32 kPollMs = 20;
constexpr U64 kNone = ~U64{0};
constexpr U64 kJoinBatch = 1024; // frames a join commits at once, at least

[[noreturn]] void Stopped() { throw AnalyzerWorkerExit(AnalyzerWorkerExit::Reason::StopRequested); }

struct Cut {
    enum class Kind { At, End, GiveUp };
    Kind kind;
    U64 sample;
};

// Finds the cuts in order, reading the lines as a worker does (waiting at the
// end of a capture still being read).
class Cutter {
  public:
    Cutter(AnalyzerContext& context, const CutRule& rule)
        : mContext(context), mCapture(*context.runCapture), mRule(rule),
          mRest(*context.channels.at(rule.restLine)) {}

    // The first cut at least the rule's pace after `from`: a sample; the
    // end, when the rest of the capture is one part; or giving up, where the
    // rest line shows no rest for four parts' stretch: the rest of the
    // capture is then framed by one worker alone, once the parts before it
    // are joined, rather than held whole while a rest is waited for.
    Cut Next(U64 from) {
        const U64 target = PaceTarget(from);
        if (target == kNone) return {Cut::Kind::End, 0};
        const U64 stretch = target - from + 1;
        const U64 giveUp = target + std::min(4 * stretch, kNone - target);
        try {
            mRest.AdvanceToAbsPosition(target);
            for (;;) {
                if (mRest.GetSampleNumber() > giveUp) return {Cut::Kind::GiveUp, 0};
                if (mRest.GetBitState() != mRule.restLevel) {
                    if (!mRest.WouldAdvancingToAbsPositionCauseTransition(giveUp))
                        return {Cut::Kind::GiveUp, 0};
                    mRest.AdvanceToNextEdge();
                }
                // At rest since this sample or earlier: a cut one sample on,
                // if the rest lasts past it.
                const U64 at = mRest.GetSampleNumber();
                if (!mRest.WouldAdvancingToAbsPositionCauseTransition(at + 1))
                    return Within(at + 1) ? Cut{Cut::Kind::At, at + 1} : Cut{Cut::Kind::End, 0};
                mRest.AdvanceToNextEdge();
            }
        } catch (const AnalyzerWorkerExit& exit) {
            if (exit.GetReason() == AnalyzerWorkerExit::Reason::StopRequested) throw;
            return {Cut::Kind::End, 0};
        }
    }

  private:
    // Whether the capture, as far as it is known, holds `sample`.
    bool Within(U64 sample) const {
        if (mCapture.feed) return sample < mCapture.feed->Now().samples;
        return sample < mCapture.sampleCount;
    }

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
    // What followers see moves only where a packet ends, so the frames are
    // committed a batch of packets at a time: a commit per frame made the
    // join the slowest stage of a parted run, its stores bouncing the lines
    // every follower reads.
    U64 committed = 0;
    for (U64 i = 0; i < frames;) {
        // A packet's frames at once; those a part left open after its last
        // packet, up to its end.
        const U64 end = packetLast == kNone ? frames : packetLast + 1;
        into.AddFrames(from, i, end);
        i = end;
        if (packetLast == kNone) break;
        into.CommitPacket();
        packetLast = ++packet < packets ? from.PacketLastFrame(packet) : kNone;
        if (i >= committed + kJoinBatch) {
            into.Commit();
            committed = i;
        }
    }
    into.Commit();
}

struct Part {
    U64 begin = 0;
    U64 end = kNone;
    AnalyzerHost* helper = nullptr;
    bool alone = false;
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
    part.helper->StartWorker(WorkerSpan{part.begin, part.end, part.alone});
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
void ReleaseBefore(Capture& capture, U64 sample) {
    const auto release = [&capture, sample] {
        for (CaptureLine& line : capture.lines)
            line.transitions.ReleaseBefore(sample);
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
    Capture& capture = *context.runCapture;
    std::vector<AnalyzerHost*> idle(helpers.rbegin(), helpers.rend());
    RunningParts running;
    U64 next = 0;
    bool cutting = true;
    U64 aloneFrom = kNone; // where one helper alone frames the rest
    for (;;) {
        while (cutting && !idle.empty()) {
            const Cut cut = cutter.Next(next);
            switch (cut.kind) {
            case Cut::Kind::At:
            case Cut::Kind::End: {
                Part part{next, cut.kind == Cut::Kind::At ? cut.sample : WorkerSpan().end, idle.back()};
                idle.pop_back();
                Start(part, keepMarkers);
                running.parts.push_back(part);
                cutting = cut.kind == Cut::Kind::At;
                next = cut.sample;
                break;
            }
            case Cut::Kind::GiveUp:
                aloneFrom = next;
                cutting = false;
                break;
            }
        }
        if (running.parts.empty()) {
            if (aloneFrom == kNone) return;
            Part part{aloneFrom, WorkerSpan().end, idle.back(), true};
            aloneFrom = kNone;
            if (capture.releaseBehind) ReleaseBefore(capture, part.begin);
            Start(part, keepMarkers);
            running.parts.push_back(part);
        }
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
