// Frames, markers and packets: what the worker adds, what readers see.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <AnalyzerHelpers.h>
#include <host/ResultsStore.h>

namespace {

// Checks a ResultsStore from both sides: a writer adds frames, markers and packets, and readers
// may see them only once Commit has published them. Frame contents are computed from the index, so
// a reader on another thread can verify a frame without sharing data with the writer. The
// single-threaded tests pin down what is visible before and after a commit and how frames map to
// packets. The last test adds followers, whose progress lets the store free old frames during the
// run.
constexpr U64 kNone = ~U64{0};
const Channel kClock(0, 2);

// Every field follows from the index, so a reader can tell a torn or stale
// frame from a whole one.
Frame FrameFor(U64 i) {
    Frame f;
    // Frame i covers samples 3i to 3i + 2, so frame 2 covers 6 to 8 and neighbours touch without a
    // gap.
    f.mStartingSampleInclusive = 3 * i;
    f.mEndingSampleInclusive = 3 * i + 2;
    f.mData1 = i * 0x9E3779B97F4A7C15ull;
    // The complement ties the two words together: halves taken from different frames do not match.
    f.mData2 = ~f.mData1;
    // Type and flags together hold the low 16 bits of the index: 0x1234 gives type 0x12 and flags
    // 0x34.
    f.mType = static_cast<U8>(i >> 8);
    f.mFlags = static_cast<U8>(i);
    return f;
}

// Compares field by field, so padding bytes in Frame cannot cause a false mismatch.
bool Whole(const Frame& f, U64 i) {
    const Frame e = FrameFor(i);
    return f.mStartingSampleInclusive == e.mStartingSampleInclusive &&
           f.mEndingSampleInclusive == e.mEndingSampleInclusive && f.mData1 == e.mData1 &&
           f.mData2 == e.mData2 && f.mType == e.mType && f.mFlags == e.mFlags;
}

// The writer commits at irregular steps and closes a packet every 7 frames,
// with a marker per frame; the reader checks every frame it may see, while
// the store grows through many segments under it.
TEST(ResultsConcurrency, AReaderNeverSeesATornOrUnpublishedFrame) {
    constexpr U64 kFrames = 300000;
    sdkhost::ResultsStore store;
    std::atomic<bool> done{false};

    std::thread writer([&] {
        std::mt19937 random(1);
        for (U64 i = 0; i < kFrames; ++i) {
            store.AddFrame(FrameFor(i));
            store.AddMarker(3 * i, AnalyzerResults::UpArrow, kClock);
            // Closes packets at frames 6, 13, 20 and so on; readers see them only after a later
            // Commit.
            if (i % 7 == 6) store.CommitPacket();
            if (random() % 5 == 0) store.Commit();
        }
        // Publishes what the random steps left over. It has to come before done is set, as the
        // reader takes done to mean that everything is visible.
        store.Commit();
        done = true;
    });

    U64 seen = 0;
    U64 checked = 0;
    std::mt19937_64 random(2);
    while (true) {
        // Read before the counts. If it were read after them, the writer could publish its last
        // frames in between and the loop would end without checking them.
        const bool finished = done.load();
        const U64 count = store.FrameCount();
        ASSERT_GE(count, seen) << "the published count went backwards";
        for (U64 i = seen; i < count; ++i)
            ASSERT_TRUE(Whole(store.GetFrame(i), i)) << "frame " << i;
        if (count > 0) {
            // Goes back to a random older frame, since growth of the store must not disturb what
            // was published earlier.
            const U64 any = random() % count;
            ASSERT_TRUE(Whole(store.GetFrame(any), any)) << "frame " << any;
        }
        const U64 markers = store.MarkerCount(kClock);
        if (markers > 0) {
            ASSERT_EQ(store.GetMarker(kClock, markers - 1).sample, 3 * (markers - 1));
        }
        const U64 packets = store.PacketCount();
        if (packets > 0) {
            // Packet p ends at frame 7p + 6, so with one packet visible its last frame is 6.
            ASSERT_EQ(store.PacketLastFrame(packets - 1), 7 * packets - 1);
        }
        checked += count - seen;
        seen = count;
        if (finished) break;
    }
    writer.join();
    EXPECT_EQ(seen, kFrames);
    EXPECT_EQ(checked, kFrames);
    EXPECT_EQ(store.MarkerCount(kClock), kFrames);
    // 300000 / 7 gives 42857 packets; the one frame left over belongs to none.
    EXPECT_EQ(store.PacketCount(), kFrames / 7);
}

TEST(ResultsPublishing, OnlyCommittedFramesMarkersAndPacketsAreSeen) {
    sdkhost::ResultsStore store;
    store.AddFrame(FrameFor(0));
    store.AddMarker(1, AnalyzerResults::ErrorSquare, kClock);
    // The packet gets its number at once, yet the counts below stay 0 until Commit.
    EXPECT_EQ(store.CommitPacket(), 0u);
    EXPECT_EQ(store.FrameCount(), 0u);
    EXPECT_EQ(store.PacketCount(), 0u);
    EXPECT_EQ(store.MarkerCount(kClock), 0u);
    EXPECT_TRUE(store.MarkerChannels().empty());
    EXPECT_THROW(store.GetFrame(0), AnalyzerAssertError);

    store.Commit();
    EXPECT_EQ(store.FrameCount(), 1u);
    EXPECT_EQ(store.PacketCount(), 1u);
    ASSERT_EQ(store.MarkerCount(kClock), 1u);
    EXPECT_EQ(store.GetMarker(kClock, 0).type, AnalyzerResults::ErrorSquare);
    EXPECT_EQ(store.MarkerChannels(), std::vector<Channel>{kClock});
    EXPECT_EQ(store.MarkerCount(Channel(0, 1)), 0u);
    EXPECT_THROW(store.GetFrame(1), AnalyzerAssertError);
    EXPECT_THROW(store.GetMarker(kClock, 1), AnalyzerAssertError);
}

TEST(ResultsPublishing, MarkersAreKeptPerChannelInOrder) {
    sdkhost::ResultsStore store;
    const Channel mosi(0, 0);
    store.AddMarker(5, AnalyzerResults::DownArrow, kClock);
    store.AddMarker(6, AnalyzerResults::Dot, mosi);
    store.AddMarker(9, AnalyzerResults::UpArrow, kClock);
    store.Commit();
    // The clock comes first despite its higher index, because it received the first marker.
    EXPECT_EQ(store.MarkerChannels(), (std::vector<Channel>{kClock, mosi}));
    ASSERT_EQ(store.MarkerCount(kClock), 2u);
    EXPECT_EQ(store.GetMarker(kClock, 0).sample, 5u);
    EXPECT_EQ(store.GetMarker(kClock, 1).sample, 9u);
    EXPECT_EQ(store.GetMarker(kClock, 1).type, AnalyzerResults::UpArrow);
    EXPECT_EQ(store.MarkerCount(mosi), 1u);
}

// Packets of 3 and 2 frames, an empty commit between and after, then two
// frames that no packet holds yet.
class Packets : public ::testing::Test {
  protected:
    // CommitPacket returns the new packet's number, or kNone when no frame has been added since
    // the last one. An empty call uses up no number, so the second packet is 1.
    Packets() {
        EXPECT_EQ(store.CommitPacket(), kNone) << "no frames, no packet";
        for (U64 i = 0; i < 3; ++i)
            store.AddFrame(FrameFor(i));
        EXPECT_EQ(store.CommitPacket(), 0u);
        EXPECT_EQ(store.CommitPacket(), kNone);
        for (U64 i = 3; i < 5; ++i)
            store.AddFrame(FrameFor(i));
        EXPECT_EQ(store.CommitPacket(), 1u);
        for (U64 i = 5; i < 7; ++i)
            store.AddFrame(FrameFor(i));
        store.Commit();
    }
    sdkhost::ResultsStore store;
    // Indexed by frame. Frames 5 and 6 are in no packet yet, and frame 7 does not exist; both
    // cases must answer kNone.
    const std::vector<U64> expected{0, 0, 0, 1, 1, kNone, kNone, kNone};
};

TEST_F(Packets, FramesMapToTheirPacketOrToNone) {
    EXPECT_EQ(store.PacketCount(), 2u);
    EXPECT_EQ(store.PacketFirstFrame(1), 3u);
    EXPECT_EQ(store.PacketLastFrame(1), 4u);
    for (U64 f = 0; f < expected.size(); ++f)
        EXPECT_EQ(store.PacketOfFrameSequential(f), expected[f]) << f;
    // Out of order, the hint must not mislead.
    for (U64 f = expected.size(); f-- > 0;)
        EXPECT_EQ(store.PacketOfFrameSequential(f), expected[f]) << f;
    for (U64 f = 0; f < expected.size(); ++f)
        EXPECT_EQ(store.PacketOfFrame(f), expected[f]) << f;
    EXPECT_THROW(store.PacketFirstFrame(2), AnalyzerAssertError);
}

TEST_F(Packets, TheOpenFramesJoinTheNextPacket) {
    // Takes in frames 5 and 6, which the fixture had already published without a packet.
    EXPECT_EQ(store.CommitPacket(), 2u);
    store.Commit();
    EXPECT_EQ(store.PacketOfFrameSequential(5), 2u);
    EXPECT_EQ(store.PacketOfFrameSequential(6), 2u);
}

TEST(PacketLookup, SequentialAndRandomLookupsAgreeOnManyPackets) {
    sdkhost::ResultsStore store;
    std::mt19937 random(3);
    std::vector<U64> packetOf;
    for (U64 p = 0; p < 20000; ++p) {
        const U64 size = 1 + random() % 6;
        for (U64 i = 0; i < size; ++i) {
            store.AddFrame(FrameFor(packetOf.size()));
            // The vector's size is also the number of the next frame, so it serves as the plain
            // answer to compare lookups with.
            packetOf.push_back(p);
        }
        store.CommitPacket();
    }
    store.Commit();
    for (U64 f = 0; f < packetOf.size(); ++f)
        ASSERT_EQ(store.PacketOfFrameSequential(f), packetOf[f]);
    // Random jumps land far from the previous lookup, where a remembered position is of little
    // help.
    for (int i = 0; i < 2000; ++i) {
        const U64 f = random() % packetOf.size();
        ASSERT_EQ(store.PacketOfFrameSequential(f), packetOf[f]);
    }
}

} // namespace

namespace {

// Followers read every frame, each with its packet, while the writer is
// still adding them; frames every follower has passed are freed as the
// writer goes, and one asked for after that is refused, not read. One
// follower reads the frame first, the other looks its packet up first: a
// lookup moves a follower on as a read does.
TEST(ResultsFollowing, FollowersReadEverythingWhileWhatTheyPassedIsFreed) {
    constexpr U64 kFrames = 3000000;
    constexpr U64 kPacket = 5;
    sdkhost::ResultsStore store;
    store.FreeFramesBehindFollowers(true);
    // Both followers are announced before the run and before their threads exist, as each must
    // still find frame 0 however late it starts.
    store.ExpectFollower();
    store.ExpectFollower();
    store.BeginRun();
    std::vector<U64> seen(2, 0);
    std::vector<bool> right(2, true);
    std::vector<std::thread> followers;
    for (std::size_t f = 0; f < 2; ++f)
        followers.emplace_back([&, f] {
            store.FollowOnThisThread(true);
            U64 count = store.FrameCount();
            // Asks for a new count only when the known frames are used up, and ends when that
            // count is no higher than i. For a follower the call therefore has to wait for more
            // frames or the end of the run.
            for (U64 i = 0; i < count || (count = store.FrameCount()) > i; ++i) {
                // True when the early lookup gave the wrong packet. For follower 0 the lookup is
                // skipped altogether.
                const bool packetFirst = f == 1 && store.PacketOfFrameSequential(i) != i / kPacket;
                if (packetFirst || !Whole(store.GetFrame(i), i) ||
                    store.PacketOfFrameSequential(i) != i / kPacket)
                    right[f] = false;
                seen[f] = i + 1;
            }
            store.FollowOnThisThread(false);
        });
    for (U64 i = 0; i < kFrames; ++i) {
        store.AddFrame(FrameFor(i));
        // Frames 0 to 3 are committed before frame 4 closes their packet, yet followers must get
        // packet 0 for all of them, never kNone.
        if (i % kPacket == kPacket - 1) store.CommitPacket();
        store.Commit();
    }
    // Has to come before the joins, since it tells waiting followers that no more frames will
    // come.
    store.EndRun();
    for (std::thread& t : followers)
        t.join();
    for (std::size_t f = 0; f < 2; ++f) {
        EXPECT_EQ(seen[f], kFrames) << "follower " << f;
        EXPECT_TRUE(right[f]) << "follower " << f;
    }
    EXPECT_GT(store.FirstKeptFrame(), 0u);
    EXPECT_THROW(store.GetFrame(0), sdkhost::FreedFrameRead);
    EXPECT_TRUE(Whole(store.GetFrame(kFrames - 1), kFrames - 1));
}

} // namespace
