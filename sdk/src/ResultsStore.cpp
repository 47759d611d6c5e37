#include "host/ResultsStore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "AnalyzerHelpers.h"
#include "SegmentedArray.h"

namespace sdkhost {
namespace {
constexpr U64 kNone = ~U64{0};
constexpr U32 kMaxMarkerLines = 64;
constexpr std::size_t kMaxFollowers = 32;
constexpr U64 kFreeStride = 4096; // frames between two looks at what may be freed
// Closed frames the slowest follower may leave unread before the worker
// waits for it: what the worker may hold beyond what the outputs need.
constexpr U64 kMostUnread = U64{1} << 18;
constexpr int kMostNaps = 50;  // 1 ms each, per look
constexpr U64 kShowEvery = 64; // frames a follower reads between two updates of its slot
// Frames closed between two wake-ups of the followers, and the longest a
// follower naps between two looks (what a line on a live stream may wait).
constexpr U64 kWakeEvery = 4096;
constexpr auto kFollowerNap = std::chrono::milliseconds(2);

// Markers outnumber frames (one per sampling edge), so each is one word: the
// type in the low byte, the sample above it. One that does not fit (a sample
// of 2^56 or more, a type outside 0..254) is kept whole among the escapes,
// and its word holds its index there.
constexpr U64 kEscaped = 0xFF;
constexpr U64 kMaxPackedSample = (U64{1} << 56) - 1;

struct MarkerLine {
    explicit MarkerLine(const Channel& c) : channel(c) {}

    // Writer only.
    void Add(U64 sample, AnalyzerResults::MarkerType type) {
        const auto code = static_cast<U64>(static_cast<U32>(type));
        if (sample <= kMaxPackedSample && code < kEscaped)
            markers.Append(sample << 8 | code);
        else
            markers.Append(escapes.Append(MarkerRecord{sample, type}) << 8 | kEscaped);
    }
    // Index below the published count.
    MarkerRecord At(U64 index) const {
        const U64 word = markers.At(index);
        if ((word & 0xFF) == kEscaped) return escapes.At(word >> 8);
        return MarkerRecord{word >> 8, static_cast<AnalyzerResults::MarkerType>(word & 0xFF)};
    }

    const Channel channel;
    SegmentedArray<U64> markers;
    SegmentedArray<MarkerRecord> escapes;
    std::atomic<U64> published{0};
};
} // namespace

static_assert(sizeof(Frame) <= 48, "a frame must stay small: captures hold tens of millions");
static_assert(sizeof(MarkerRecord) <= 16, "markers are many more than frames");

struct ResultsStore::Impl {
    SegmentedArray<Frame> frames;
    std::atomic<U64> frameCount{0};

    // Packets tile the frames from 0: packet p holds the frames from the end
    // of packet p-1 up to packetEnds[p] (exclusive).
    SegmentedArray<U64> packetEnds;
    std::atomic<U64> packetCount{0};
    std::atomic<U64> packetHint{0};

    // Marker lines are created by the writer and published by count; they
    // are never removed while the store lives.
    std::array<std::unique_ptr<MarkerLine>, kMaxMarkerLines> markerLines;
    std::atomic<U32> markerLineCount{0};
    U32 writerMarkerLines = 0;
    U32 lastMarkerLine = 0;

    // Frames up to the end of the last published packet: what a follower
    // may read while the worker runs.
    std::atomic<U64> settled{0};
    std::atomic<bool> running{false};
    bool keepMarkers = true;
    MarkerSink markerSink; // set before the worker starts: markers go there instead
    // Frames the followers have passed may be freed: the host says so when
    // nothing else reads them. Each follower shows how far it has read in a
    // slot of its own; the host announces followers before they start.
    bool freeFrames = false;
    std::atomic<U32> expectedFollowers{0};
    std::atomic<U32> everFollowed{0};
    // A line each: followers write their own as they read.
    struct alignas(64) Frontier {
        std::atomic<U64> value;
    };
    std::array<Frontier, kMaxFollowers> frontiers;
    mutable std::mutex slotMutex;
    U64 framesAtLastFree = 0; // worker only
    std::atomic<U64> firstKept{0};
    std::atomic<U64> firstKeptPacket{0}; // lookups start there: the ends before it may go
    U64 packetsFreeable = 0;             // worker only: the bound published at the last look

    // Packets as a reader that goes by the flags finds them (MarkPackets).
    // Worker only: whether the frame added last carries the last flag, the
    // frames that begin such a packet (ascending, kept only where frames are
    // freed), and the newest count a follower may be shown.
    U8 firstFlag = 0;
    U8 lastFlag = 0;
    bool lastFrameEnds = false;
    std::deque<U64> flagStarts;
    U64 safe = 0;
    bool ByFlags() const { return firstFlag != 0 || lastFlag != 0; }
    void FlagFrame(U64 index, U8 flags);
    // The first frame some follower may still read.
    U64 FirstFrameNeeded(U64 slowest);

    void FreePassedFrames();
    std::atomic<U32> followers{0};
    mutable std::mutex followMutex;
    mutable std::condition_variable moved;

    // A follower waits in short naps and is woken early only now and then:
    // waking it at every packet costs more than the packets it reads.
    void Wake(U64 settledNow) {
        if (followers.load() == 0 || settledNow < lastWoken + kWakeEvery) return;
        lastWoken = settledNow;
        { std::lock_guard<std::mutex> lock(followMutex); }
        moved.notify_all();
    }
    U64 lastWoken = 0; // worker only
    U64 commitsBeforeFirstFrame = 0;

    mutable std::mutex textMutex;
    std::vector<Channel> bubbles;
    // Names the store to the threads' result strings; never reused, so a
    // thread's strings are never taken for those of a store made later at
    // the same address.
    const U64 serial = NextStoreSerial();
    std::atomic<bool> concurrentTexts{false};
    static U64 NextStoreSerial() {
        static std::atomic<U64> next{1};
        return next.fetch_add(1);
    }

    MarkerLine& WriterMarkerLine(const Channel& channel) {
        if (lastMarkerLine < writerMarkerLines && markerLines[lastMarkerLine]->channel == channel)
            return *markerLines[lastMarkerLine];
        for (U32 i = 0; i < writerMarkerLines; ++i) {
            if (markerLines[i]->channel == channel) {
                lastMarkerLine = i;
                return *markerLines[i];
            }
        }
        if (writerMarkerLines >= kMaxMarkerLines) AnalyzerHelpers::Assert("too many marker channels");
        markerLines[writerMarkerLines] = std::make_unique<MarkerLine>(channel);
        lastMarkerLine = writerMarkerLines++;
        return *markerLines[lastMarkerLine];
    }

    const MarkerLine* FindMarkerLine(const Channel& channel) const {
        const U32 count = markerLineCount.load(std::memory_order_acquire);
        for (U32 i = 0; i < count; ++i)
            if (markerLines[i]->channel == channel) return markerLines[i].get();
        return nullptr;
    }

    U64 PacketEnd(U64 packet) const { return packetEnds.At(packet); }
    U64 PacketStart(U64 packet) const { return packet == 0 ? 0 : packetEnds.At(packet - 1); }
};

namespace {
// The store this thread follows and how far the thread has read in it.
struct Following {
    const ResultsStore* store = nullptr;
    U64 frontier = 0;
    std::size_t slot = 0;
    U64 packet = 0;  // the packet of the last frame looked up
    U64 settled = 0; // closed frames it knows of: below them it asks no atomic
    U64 shown = 0;   // the frontier as its slot last showed it
};
// Initial-exec: the SDK is loaded with the host, and a follower reads this
// at every frame, where a call to find it would cost more than the read.
__attribute__((tls_model("initial-exec"))) thread_local Following tFollowing;
} // namespace

namespace {
// The calling follower has reached frame `index`. Its slot shows it now and
// then: a frontier shown behind the real one only frees less, but one never
// shown holds the worker back.
void Reach(std::atomic<U64>& slot, U64 index) {
    if (index < tFollowing.frontier) return;
    tFollowing.frontier = index + 1;
    if (index + 1 >= tFollowing.shown + kShowEvery) {
        tFollowing.shown = index + 1;
        slot.store(index + 1, std::memory_order_release);
    }
}
} // namespace

FreedFrameRead::FreedFrameRead(U64 frame)
    : std::logic_error("frame " + std::to_string(frame) + " was read after it was freed") {}

ResultsStore::ResultsStore() : mImpl(std::make_unique<Impl>()) {
    for (auto& f : mImpl->frontiers)
        f.value.store(kNone, std::memory_order_relaxed);
}

void ResultsStore::FreeFramesBehindFollowers(bool free) { mImpl->freeFrames = free; }

void ResultsStore::ExpectFollower() { mImpl->expectedFollowers.fetch_add(1); }

void ResultsStore::MarkPackets(U8 firstFlag, U8 lastFlag) {
    mImpl->firstFlag = firstFlag;
    mImpl->lastFlag = lastFlag;
}

// A frame begins a packet, for a reader by the flags, where it carries the
// first flag or the frame before it the last one. A committed packet that
// ends right there ends one for that reader too: up to it, a follower reads
// what it would read in the finished results.
void ResultsStore::Impl::FlagFrame(U64 index, U8 flags) {
    const bool begins = index == 0 || (flags & firstFlag) != 0 || lastFrameEnds;
    lastFrameEnds = (flags & lastFlag) != 0;
    if (!begins) return;
    if (freeFrames && (flagStarts.empty() || flagStarts.back() != index)) flagStarts.push_back(index);
    const U64 closed = packetEnds.WriterSize();
    if (closed > 0 && packetEnds.WriterAt(closed - 1) == index) safe = index;
}

// A follower by the flags reads back to the first frame of the packet it
// stands in, and peeks one frame past that packet's end: what it may read
// again begins at the start of the packet that holds the frame before the
// last one it read. Otherwise it reads back at most to the start of the
// committed packet before the one it has reached.
U64 ResultsStore::Impl::FirstFrameNeeded(U64 slowest) {
    if (ByFlags()) {
        if (slowest < 2) return 0;
        const U64 reached = slowest - 2;
        while (flagStarts.size() > 1 && flagStarts[1] <= reached)
            flagStarts.pop_front();
        return flagStarts.empty() || flagStarts.front() > reached ? 0 : flagStarts.front();
    }
    const U64 closed = packetEnds.WriterSize();
    U64 lo = firstKeptPacket.load(std::memory_order_relaxed), hi = closed;
    while (lo < hi) {
        const U64 mid = lo + (hi - lo) / 2;
        if (packetEnds.WriterAt(mid) > slowest - 1)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo < 3 ? 0 : packetEnds.WriterAt(lo - 3); // the start of packet lo - 2
}

// Frames no follower will read again go, and the packet ends before them.
void ResultsStore::Impl::FreePassedFrames() {
    if (expectedFollowers.load() != 0 || everFollowed.load() == 0) return;
    const auto slowestFollower = [this] {
        U64 slowest = kNone;
        for (const auto& f : frontiers)
            slowest = std::min(slowest, f.value.load(std::memory_order_acquire));
        return slowest;
    };
    const U64 settledNow = settled.load(std::memory_order_relaxed);
    // A worker far ahead of its slowest reader waits for it, so that what
    // lies between them stays bounded. Only closed frames count: a
    // follower can always read those, so it never waits for the worker.
    // The wait is bounded: a follower may itself wait, inside a call that
    // holds a lock another follower needs, for a frame the worker has yet
    // to close; memory then grows a little rather than the run stopping.
    for (int naps = 0;
         naps < kMostNaps && slowestFollower() != kNone && settledNow > slowestFollower() + kMostUnread;
         ++naps)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    U64 slowest = slowestFollower();
    if (slowest > settledNow) slowest = settledNow;
    if (slowest == 0) return;
    const U64 keep = FirstFrameNeeded(slowest);
    if (keep == 0) return;
    // The frame before it stays too: a walk looks there for the flag that
    // ends the packet before.
    firstKept.store(frames.FreeBelow(keep - 1), std::memory_order_release);
    // The packet that holds the first frame kept, found among the closed ones.
    const U64 closed = packetEnds.WriterSize();
    U64 lo = firstKeptPacket.load(std::memory_order_relaxed), hi = closed;
    while (lo < hi) {
        const U64 mid = lo + (hi - lo) / 2;
        if (packetEnds.WriterAt(mid) > keep - 1)
            hi = mid;
        else
            lo = mid + 1;
    }
    // Packet ends go a stretch later than the frames, below a bound
    // published one look before: a lookup that began before the bound moved
    // never meets a freed end. A lookup reads the end of the packet before
    // the one it asks about.
    if (packetsFreeable > 0) {
        const U64 freed = packetEnds.FreeBelow(packetsFreeable);
        if (freed > 0)
            firstKeptPacket.store(std::max(firstKeptPacket.load(), freed + 1), std::memory_order_release);
    }
    if (lo >= 3) {
        packetsFreeable = lo - 3;
        firstKeptPacket.store(std::max(firstKeptPacket.load(), packetsFreeable), std::memory_order_release);
    }
}

U64 ResultsStore::FirstKeptFrame() const { return mImpl->firstKept.load(std::memory_order_acquire); }

// A hold shows in a slot of its own as a follower that has read just past
// its frame would: what may still be read begins at or before it.
ResultsStore::Hold::Hold(const ResultsStore& store, U64 frame)
    : mStore(store), mSlot(store.TakeSlot(frame + 1)) {}

ResultsStore::Hold::~Hold() { mStore.DropSlot(mSlot); }

void ResultsStore::Hold::MoveTo(U64 frame) { mStore.SetSlot(mSlot, frame + 1); }

std::size_t ResultsStore::TakeSlot(U64 value) const {
    Impl& m = *mImpl;
    std::lock_guard<std::mutex> lock(m.slotMutex);
    std::size_t slot = 0;
    while (slot < kMaxFollowers && m.frontiers[slot].value.load() != kNone)
        ++slot;
    if (slot == kMaxFollowers) AnalyzerHelpers::Assert("too many threads follow the results");
    m.frontiers[slot].value.store(value);
    return slot;
}

void ResultsStore::SetSlot(std::size_t slot, U64 value) const {
    mImpl->frontiers[slot].value.store(value, std::memory_order_release);
}

void ResultsStore::DropSlot(std::size_t slot) const {
    std::lock_guard<std::mutex> lock(mImpl->slotMutex);
    mImpl->frontiers[slot].value.store(kNone);
}

ResultsStore::~ResultsStore() = default;

U64 ResultsStore::AddFrame(const Frame& frame) {
    Impl& m = *mImpl;
    const U64 index = m.frames.Append(frame);
    if (m.ByFlags()) m.FlagFrame(index, frame.mFlags);
    return index;
}

void ResultsStore::AddFrames(const ResultsStore& from, U64 first, U64 end) {
    Impl& m = *mImpl;
    while (first < end) {
        if (!from.mImpl->frames.Holds(first)) throw FreedFrameRead(first);
        U64 count = 0;
        const Frame* run = from.mImpl->frames.Run(first, end - first, count);
        const U64 index = m.frames.WriterSize();
        m.frames.AppendAll(run, count);
        if (m.ByFlags())
            for (U64 i = 0; i < count; ++i)
                m.FlagFrame(index + i, run[i].mFlags);
        first += count;
    }
}

void ResultsStore::KeepMarkers(bool keep) { mImpl->keepMarkers = keep; }

U64 ResultsStore::CommitsBeforeFirstFrame() const { return mImpl->commitsBeforeFirstFrame; }

bool ResultsStore::KeepsMarkers() const { return mImpl->keepMarkers; }

void ResultsStore::SendMarkersTo(MarkerSink sink) { mImpl->markerSink = std::move(sink); }

void ResultsStore::AddMarker(U64 sample, AnalyzerResults::MarkerType type, const Channel& channel) {
    if (!mImpl->keepMarkers) return;
    if (mImpl->markerSink) return mImpl->markerSink(sample, type, channel);
    mImpl->WriterMarkerLine(channel).Add(sample, type);
}

U64 ResultsStore::CommitPacket() {
    Impl& m = *mImpl;
    const U64 closed = m.packetEnds.WriterSize();
    const U64 start = closed == 0 ? 0 : m.packetEnds.WriterAt(closed - 1);
    const U64 end = m.frames.WriterSize();
    if (end == 0) ++m.commitsBeforeFirstFrame;
    if (end == start) return kNone;
    const U64 packet = m.packetEnds.Append(end);
    // Without flags every committed packet ends one; with them, one whose
    // last frame carries the last flag does at once, any other once the
    // frame after it shows it begins a packet.
    if (!m.ByFlags() || m.lastFrameEnds) m.safe = end;
    return packet;
}

void ResultsStore::Commit() {
    Impl& m = *mImpl;
    for (U32 i = 0; i < m.writerMarkerLines; ++i) {
        MarkerLine& line = *m.markerLines[i];
        line.published.store(line.markers.WriterSize(), std::memory_order_release);
    }
    m.markerLineCount.store(m.writerMarkerLines, std::memory_order_release);
    m.frameCount.store(m.frames.WriterSize(), std::memory_order_release);
    m.packetCount.store(m.packetEnds.WriterSize(), std::memory_order_release);
    const U64 settled = m.safe;
    if (settled != m.settled.load(std::memory_order_relaxed)) {
        m.settled.store(settled);
        m.Wake(settled);
    }
    // Counted in frames, not commits: a joiner commits a whole batch at once.
    const U64 frames = m.frames.WriterSize();
    if (m.freeFrames && frames >= m.framesAtLastFree + kFreeStride) {
        m.framesAtLastFree = frames;
        m.FreePassedFrames();
    }
}

void ResultsStore::BeginRun() {
    mImpl->safe = 0;
    mImpl->lastFrameEnds = false;
    mImpl->flagStarts.clear();
    mImpl->settled.store(0, std::memory_order_release);
    mImpl->running.store(true, std::memory_order_release);
}

void ResultsStore::EndRun() {
    mImpl->running.store(false, std::memory_order_release);
    { std::lock_guard<std::mutex> lock(mImpl->followMutex); }
    mImpl->moved.notify_all();
}

void ResultsStore::FollowOnThisThread(bool follow) const {
    Impl& m = *mImpl;
    if (follow && tFollowing.store != this) {
        tFollowing = Following{this, 0, TakeSlot(0)};
        m.followers.fetch_add(1);
        m.everFollowed.fetch_add(1);
        // One announced follower has come (a thread the host did not
        // announce counts for nothing).
        for (U32 n = m.expectedFollowers.load();
             n > 0 && !m.expectedFollowers.compare_exchange_weak(n, n - 1);) {
        }
    } else if (!follow && tFollowing.store == this) {
        DropSlot(tFollowing.slot);
        tFollowing = Following{};
        m.followers.fetch_sub(1);
    }
}

U64 ResultsStore::FrameCount() const {
    const Impl& m = *mImpl;
    if (tFollowing.store != this) return m.frameCount.load(std::memory_order_acquire);
    // Past what the thread has read, or everything once the worker is done.
    const U64 wanted = tFollowing.frontier;
    // What it knew already answers most calls without touching the lines
    // the worker writes at every frame.
    if (tFollowing.settled > wanted) return tFollowing.settled;
    if (m.running.load(std::memory_order_acquire)) {
        const U64 settled = m.settled.load(std::memory_order_acquire);
        if (settled > wanted) return tFollowing.settled = settled;
    }
    std::unique_lock<std::mutex> lock(m.followMutex);
    while (m.running.load(std::memory_order_acquire) && m.settled.load(std::memory_order_acquire) <= wanted)
        m.moved.wait_for(lock, kFollowerNap);
    if (!m.running.load(std::memory_order_acquire))
        return tFollowing.settled = m.frameCount.load(std::memory_order_acquire);
    return tFollowing.settled = m.settled.load(std::memory_order_acquire);
}

Frame ResultsStore::GetFrame(U64 index) const {
    if (tFollowing.store == this) {
        Reach(mImpl->frontiers[tFollowing.slot].value, index);
        const Impl& m = *mImpl;
        if (index < tFollowing.settled) {
            if (!m.frames.Holds(index)) throw FreedFrameRead(index);
            return m.frames.At(index);
        }
        if (index >= m.settled.load(std::memory_order_acquire)) {
            std::unique_lock<std::mutex> lock(m.followMutex);
            while (m.running.load(std::memory_order_acquire) &&
                   m.settled.load(std::memory_order_acquire) <= index)
                m.moved.wait_for(lock, kFollowerNap);
        }
    }
    if (index < mImpl->frameCount.load(std::memory_order_acquire) && !mImpl->frames.Holds(index))
        throw FreedFrameRead(index);
    if (index >= mImpl->frameCount.load(std::memory_order_acquire))
        AnalyzerHelpers::Assert(("no frame " + std::to_string(index) + ": only " +
                                 std::to_string(mImpl->frameCount.load()) + " frames are committed")
                                    .c_str());
    return mImpl->frames.At(index);
}

U64 ResultsStore::PacketCount() const { return mImpl->packetCount.load(std::memory_order_acquire); }

U64 ResultsStore::PacketOfFrame(U64 frame_index) const { return PacketFrom(frame_index, 0); }

U64 ResultsStore::PacketFrom(U64 frame_index, U64 from) const {
    const U64 count = PacketCount();
    if (count == 0 || frame_index >= mImpl->PacketEnd(count - 1)) return kNone;
    // The answer is the first packet whose end exceeds the frame; packets
    // freed behind the followers lie before every frame still asked for.
    U64 lo = std::max(from, mImpl->firstKeptPacket.load(std::memory_order_acquire)), hi = count - 1;
    while (lo < hi) {
        const U64 mid = lo + (hi - lo) / 2;
        if (mImpl->PacketEnd(mid) > frame_index)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

U64 ResultsStore::PacketOfFrameSequential(U64 frame_index) {
    Impl& m = *mImpl;
    const U64 count = PacketCount();
    if (tFollowing.store == this) {
        // A frame looked up has been reached, read or not: a walk that
        // skips frames outside some packets still moves its frontier.
        Reach(m.frontiers[tFollowing.slot].value, frame_index);
        // A follower keeps a hint of its own: its lookups never go back
        // before it, where packets may have been freed.
        const U64 hint = tFollowing.packet;
        for (U64 p = hint; p < count && p <= hint + 1; ++p)
            if (m.PacketStart(p) <= frame_index && frame_index < m.PacketEnd(p)) return tFollowing.packet = p;
        const bool ahead = hint < count && m.PacketStart(hint) <= frame_index;
        const U64 packet = PacketFrom(frame_index, ahead ? hint : 0);
        if (packet != kNone) tFollowing.packet = packet;
        return packet;
    }
    U64 hint = m.packetHint.load(std::memory_order_relaxed);
    // Ascending lookups land in the hinted packet or the one after it.
    for (U64 p = hint; p < count && p <= hint + 1; ++p) {
        if (m.PacketStart(p) <= frame_index && frame_index < m.PacketEnd(p)) {
            m.packetHint.store(p, std::memory_order_relaxed);
            return p;
        }
    }
    const U64 packet = PacketOfFrame(frame_index);
    if (packet != kNone) m.packetHint.store(packet, std::memory_order_relaxed);
    return packet;
}

U64 ResultsStore::PacketFirstFrame(U64 packet_index) const {
    if (packet_index >= PacketCount()) AnalyzerHelpers::Assert("no such packet");
    return mImpl->PacketStart(packet_index);
}

U64 ResultsStore::PacketLastFrame(U64 packet_index) const {
    if (packet_index >= PacketCount()) AnalyzerHelpers::Assert("no such packet");
    return mImpl->PacketEnd(packet_index) - 1;
}

std::vector<Channel> ResultsStore::MarkerChannels() const {
    const U32 count = mImpl->markerLineCount.load(std::memory_order_acquire);
    std::vector<Channel> channels;
    for (U32 i = 0; i < count; ++i)
        channels.push_back(mImpl->markerLines[i]->channel);
    return channels;
}

U64 ResultsStore::MarkerCount(const Channel& channel) const {
    const MarkerLine* line = mImpl->FindMarkerLine(channel);
    return line == nullptr ? 0 : line->published.load(std::memory_order_acquire);
}

MarkerRecord ResultsStore::GetMarker(const Channel& channel, U64 index) const {
    const MarkerLine* line = mImpl->FindMarkerLine(channel);
    if (line == nullptr || index >= line->published.load(std::memory_order_acquire))
        AnalyzerHelpers::Assert(("no marker " + std::to_string(index) + " on that channel").c_str());
    return line->At(index);
}

void ResultsStore::AddBubbleChannel(const Channel& channel) {
    std::lock_guard<std::mutex> lock(mImpl->textMutex);
    if (std::find(mImpl->bubbles.begin(), mImpl->bubbles.end(), channel) == mImpl->bubbles.end())
        mImpl->bubbles.push_back(channel);
}

std::vector<Channel> ResultsStore::BubbleChannels() const {
    std::lock_guard<std::mutex> lock(mImpl->textMutex);
    return mImpl->bubbles;
}

namespace {
// The result strings of this thread's request and the store they belong to:
// a request runs on one thread from its first string to the host's read, so
// requests on several threads never share strings, nor need a lock.
struct TextScratch {
    U64 store = 0;
    std::vector<std::string> strings;
};
thread_local TextScratch tTexts;

std::vector<std::string>& TextsOf(U64 store) {
    if (tTexts.store != store) {
        tTexts.store = store;
        tTexts.strings.clear();
    }
    return tTexts.strings;
}
} // namespace

void ResultsStore::ClearResultStrings() { TextsOf(mImpl->serial).clear(); }

void ResultsStore::AddResultString(const char* text) {
    TextsOf(mImpl->serial).emplace_back(text == nullptr ? "" : text);
}

std::vector<std::string> ResultsStore::ResultStrings() const {
    return tTexts.store == mImpl->serial ? tTexts.strings : std::vector<std::string>();
}

void ResultsStore::AllowConcurrentTexts() { mImpl->concurrentTexts.store(true); }

bool ResultsStore::ConcurrentTexts() const { return mImpl->concurrentTexts.load(); }

} // namespace sdkhost
