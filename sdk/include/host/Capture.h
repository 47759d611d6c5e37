// The host's model of a capture: per line its name, initial level and the
// sorted samples at which it changes. A capture may still be being read
// while it is decoded: its feed then says how much of it is there so far.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <SdkTypes.h>

#include "TransitionList.h"

namespace sdkhost {

struct CaptureLine {
    std::string name;
    BitState initial = BIT_LOW;
    // Strictly ascending, each in 1 .. sampleCount-1: the level changes
    // between sample s-1 and sample s.
    TransitionList transitions;
};

struct Capture;

// How a reader hands a capture over while it is still reading it. The
// reader publishes what it has read (every transition below a sample
// count); the channel data of a running worker waits at the end of what is
// published until more comes or the capture is complete. Until then only
// the feed may be asked how long the capture is.
class SDK_API CaptureFeed {
  public:
    // What a reader of the lines may rely on at one moment.
    struct Extent {
        U64 samples = 0; // every transition below it is published
        bool complete = false;
        bool failed = false;
        bool started = false; // the header and the initial levels are set
        U64 expected = 0;     // the length the reader foresees; 0: unknown
    };

    // Reader side. Hands each pending list over to its line (emptying it)
    // and makes the first `samples` samples visible. While a worker reads
    // the capture, waits first until it is less than `ahead` samples behind
    // what is published (or hungry for more), so that a reader faster than
    // the worker does not hold the whole capture.
    void Publish(Capture& capture, std::vector<TransitionList>& pending, U64 samples);

    // The worker's side of the pace: where it is (a sample it reports as it
    // goes), and that it has ended, so that a reader never waits on it.
    void Pace(const std::atomic<U64>* position, U64 ahead);
    void Unpace();
    // The length the capture will have, where the reader knows it before
    // the end (a file's size), for progress.
    void Expect(U64 samples);
    // The capture is whole: `samples` long, no more will come.
    void Finish(Capture& capture, U64 samples);
    // The reader failed: what was published stays; nothing more comes.
    void Fail(const std::string& message);

    // Any thread.
    Extent Now() const;
    // Waits until more than `sample` samples are there, or the capture is
    // complete, or `stop` is raised (polled).
    Extent WaitBeyond(U64 sample, const std::atomic<bool>* stop) const;
    // Waits until the capture's header and initial levels are set (the
    // first publication), or the read has ended.
    Extent WaitStarted() const;
    // Asks the reader to give up: nobody reads the capture any more.
    void Abandon();
    bool Abandoned() const { return mAbandoned.load(); }
    std::string Failure() const;

    // Where the lines' transitions go besides the lines, for readers that
    // keep them elsewhere while the worker frees what it has passed (the
    // served view's spools, the start of the lines the checks of the bus
    // read): called under the feed's lock, on the reader's thread, with line
    // `line`'s list, whose entries from index `from` on are new, in order,
    // once each. AddTap hands over what is published already first; Finish
    // hands over what a reader put in place whole. RemoveTap takes the tap
    // AddTap numbered away.
    using Tap = std::function<void(std::size_t line, const TransitionList& list, U64 from)>;
    std::size_t AddTap(Capture& capture, Tap tap);
    void RemoveTap(std::size_t tap);

    // Calls read(extent) under the feed's lock, so that no line's list
    // grows under it.
    template <class F> void WithLines(F&& read) const {
        std::lock_guard<std::mutex> lock(mMutex);
        read(mExtent);
    }

  private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    Extent mExtent;
    std::string mFailure;
    const std::atomic<U64>* mPosition = nullptr; // under mMutex
    U64 mAhead = 0;
    mutable U32 mWaiting = 0; // threads in WaitBeyond, under mMutex
    struct Tapped {
        std::size_t id = 0;
        Tap tap;
        std::vector<U64> given; // per line: the entries handed to it
    };
    std::vector<Tapped> mTaps; // under mMutex
    std::size_t mNextTap = 0;
    void TapRest(Capture& capture, Tapped& tapped);
    std::atomic<bool> mAbandoned{false};
};

struct Capture {
    std::string format; // "vcd", "sr", "bin", "csv", "simulation"
    std::string source; // file name, for messages
    U32 sampleRate = 0; // Hz
    // The length; while a feed is still open, ask the feed instead.
    U64 sampleCount = 0;
    U64 triggerSample = 0;
    std::vector<CaptureLine> lines;
    std::vector<std::string> warnings;
    // Set while the capture is still being read; null for a whole capture.
    std::shared_ptr<CaptureFeed> feed;
    // The worker may free the transitions it has passed: nothing reads them
    // after it (their count, first and last stay).
    bool releaseBehind = false;
    // With releaseBehind, the lines (by index) that the run does not read at
    // all: their transitions are freed as they are handed over.
    std::vector<bool> unread;
};

// The SDK channel of capture line `index`.
inline Channel CaptureChannel(U32 index) { return Channel(0, index, DIGITAL_CHANNEL); }

} // namespace sdkhost
