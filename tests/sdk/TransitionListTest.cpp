// Compact transition lists against plain vectors, the channel data across
// block boundaries, and a line read while it is still being published.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <AnalyzerChannelData.h>
#include <host/Capture.h>

namespace {

// Ascending samples with small steps, and now and then a gap wider than a
// 32-bit offset can hold.
std::vector<U64> RandomSamples(std::mt19937_64& random, std::size_t count, U64 start) {
    std::vector<U64> samples;
    U64 at = start;
    for (std::size_t i = 0; i < count; ++i) {
        // About one step in 97 is 2^32 to 2^32 + 4, the rest are 1 to 40. No step is zero, so the
        // samples are strictly ascending and the first lies above start.
        at += random() % 97 == 0 ? (U64{1} << 32) + random() % 5 : 1 + random() % 40;
        samples.push_back(at);
    }
    return samples;
}

TEST(TransitionList, HoldsWhatAVectorHolds) {
    std::mt19937_64 random(7);
    // The sizes cover an empty list, a single sample, both sides of 64, and long lists.
    for (std::size_t count : {0u, 1u, 63u, 64u, 65u, 1000u, 300000u}) {
        const std::vector<U64> plain = RandomSamples(random, count, 0);
        const sdkhost::TransitionList list(plain);
        ASSERT_EQ(list.size(), plain.size());
        EXPECT_EQ(list.ToVector(), plain);
        // The stride grows with the index, so the start is checked densely and 300000 samples
        // still need few reads.
        for (std::size_t i = 0; i < plain.size(); i += 1 + i / 7)
            ASSERT_EQ(list[i], plain[i]) << "index " << i;
        // The empty check also keeps the modulo below from dividing by zero.
        for (int probe = 0; probe < 2000 && !plain.empty(); ++probe) {
            // Probes fall one below, on, or one above a held sample. The two bounds differ just
            // when the sample is in the list. The first sample is at least 1, so taking one off
            // cannot wrap.
            const U64 sample = plain[random() % plain.size()] + random() % 3 - 1;
            EXPECT_EQ(list.UpperBound(sample),
                      static_cast<U64>(std::upper_bound(plain.begin(), plain.end(), sample) - plain.begin()));
            EXPECT_EQ(list.LowerBound(sample),
                      static_cast<U64>(std::lower_bound(plain.begin(), plain.end(), sample) - plain.begin()));
        }
        // A copy is a list of its own.
        sdkhost::TransitionList copy = list;
        EXPECT_EQ(copy, list);
        // The new sample lies above the last one to keep the order. Were storage shared, the push
        // would show in both lists and they would still be equal.
        copy.push_back(plain.empty() ? 1 : plain.back() + 1);
        EXPECT_NE(copy, list);
    }
}

TEST(TransitionList, GrowsShrinksJoinsAndCuts) {
    std::mt19937_64 random(11);
    std::vector<U64> plain = RandomSamples(random, 5000, 0);
    sdkhost::TransitionList list(plain);
    // Taking samples off crosses block boundaries back.
    for (int i = 0; i < 3000; ++i) {
        list.pop_back();
        plain.pop_back();
    }
    EXPECT_EQ(list.ToVector(), plain);
    // A later list's blocks are handed over whole.
    const std::vector<U64> later = RandomSamples(random, 7000, plain.back());
    // These samples start above plain.back(), as joining needs lists that follow each other in
    // time.
    sdkhost::TransitionList tail(later);
    list.Append(std::move(tail));
    // The moved-from list is read on purpose: Append has to leave it empty.
    EXPECT_TRUE(tail.empty());
    plain.insert(plain.end(), later.begin(), later.end());
    EXPECT_EQ(list.ToVector(), plain);
    // A push after the join checks that the list can still grow behind blocks it took over.
    list.push_back(plain.back() + 3);
    plain.push_back(plain.back() + 3);
    EXPECT_EQ(list.ToVector(), plain);
    // A range keeps [from, to).
    const U64 from = plain[1234], to = plain[8000];
    // The list now holds 2000 samples left over, 7000 joined and one pushed. The range from index
    // 1234 up to 8000 spans the join at 2000 and keeps 6766 samples.
    list.KeepRange(from, to);
    EXPECT_EQ(list.ToVector(), std::vector<U64>(plain.begin() + 1234, plain.begin() + 8000));
}

// The channel data over many blocks moves as a plain scan of the samples
// says it must.
TEST(TransitionList, ChannelDataCrossesBlocksAndGaps) {
    std::mt19937_64 random(3);
    const std::vector<U64> plain = RandomSamples(random, 200000, 0);
    sdkhost::CaptureLine line{"L", BIT_LOW, plain};
    // The capture runs on past the last transition, so that transition lies inside it.
    const U64 count = plain.back() + 10;
    AnalyzerChannelData data(line, count, nullptr);
    std::size_t next = 0; // the first transition after the position
    U64 position = 0;
    // The margin of five keeps plain[next] valid in the checks after the switch, whichever move is
    // made.
    while (next + 5 < plain.size()) {
        switch (random() % 4) {
        case 0:
            data.AdvanceToNextEdge();
            // An edge step lands on the transition itself, which then counts as passed.
            position = plain[next++];
            break;
        case 1:
        case 2: {
            // The target is at least plain[next] - 1, so it is not behind the position. The cap at
            // the sixth sample from the end keeps a next transition to compare with, even when the
            // added one crosses another edge.
            const U64 target = plain[std::min(plain.size() - 6, next + random() % 3000)] + random() % 3 - 1;
            std::size_t passed = 0;
            while (next < plain.size() && plain[next] <= target) {
                ++next;
                ++passed;
            }
            ASSERT_EQ(data.AdvanceToAbsPosition(target), passed);
            position = std::max(position, target);
            break;
        }
        default:
            // Reaching the edge counts as causing it, stopping one sample short does not. Neither
            // question may move the reader, which the checks after the switch confirm.
            ASSERT_TRUE(data.WouldAdvancingToAbsPositionCauseTransition(plain[next]));
            ASSERT_FALSE(data.WouldAdvancingToAbsPositionCauseTransition(plain[next] - 1));
            break;
        }
        ASSERT_EQ(data.GetSampleNumber(), position);
        ASSERT_EQ(data.GetSampleOfNextEdge(), plain[next]);
        // The line starts low, so an even number of passed transitions means low.
        ASSERT_EQ(data.GetBitState(), next % 2 == 0 ? BIT_LOW : BIT_HIGH);
    }
}

// A reader that frees what it has passed reads the same, and what stays
// answers exactly: size, front, back and the bounds past the freed part.
TEST(TransitionList, AReaderFreesWhatItHasPassed) {
    std::vector<U64> plain;
    for (U64 s = 1; plain.size() < 3000000; s += 3)
        plain.push_back(s);
    sdkhost::CaptureLine line{"L", BIT_LOW, plain};
    const U64 before = line.transitions.MemoryBytes();
    {
        AnalyzerChannelData data(line, plain.back() + 1, nullptr, nullptr, &line.transitions);
        for (std::size_t i = 0; i + 1 < plain.size(); i += 1 + i % 5) {
            data.AdvanceToAbsPosition(plain[i]);
            ASSERT_EQ(data.GetBitState(), i % 2 == 0 ? BIT_HIGH : BIT_LOW);
            ASSERT_EQ(data.GetSampleOfNextEdge(), plain[i + 1]);
        }
    }
    const sdkhost::TransitionList& t = line.transitions;
    EXPECT_LT(t.MemoryBytes(), before / 2);
    EXPECT_EQ(t.size(), plain.size());
    EXPECT_EQ(t.front(), plain.front());
    EXPECT_EQ(t.back(), plain.back());
    EXPECT_FALSE(t.HoldsIndex(0));
    EXPECT_FALSE(t.HoldsFrom(plain[plain.size() / 2]));
    EXPECT_TRUE(t.HoldsFrom(plain.front()));
    EXPECT_TRUE(t.HoldsFrom(plain.back()));
    EXPECT_TRUE(t.HoldsIndex(plain.size() - 100));
    EXPECT_EQ(t[plain.size() - 100], plain[plain.size() - 100]);
    EXPECT_EQ(t.UpperBound(plain.back()), plain.size());
    EXPECT_EQ(t.LowerBound(plain[plain.size() - 10]), plain.size() - 10);
}

// A capture handed over in pieces while it is read: the reader waits at the
// end of what is there and sees every transition a whole capture shows.
TEST(CaptureFeed, AReaderWaitsForWhatIsStillComing) {
    std::mt19937_64 random(5);
    const std::vector<U64> plain = RandomSamples(random, 50000, 0);
    const U64 count = plain.back() + 100;
    sdkhost::Capture capture;
    capture.lines.resize(1);
    capture.feed = std::make_shared<sdkhost::CaptureFeed>();
    // The thread captures by reference, so the generator belongs to it from here on and the locals
    // must outlive it. The main thread has to reach the join: leaving earlier, as a failed ASSERT
    // would, destroys a joinable thread and terminates the program.
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < plain.size()) {
            // A piece holds 1 to 4000 transitions, cut to what is left, so the loop ends exactly
            // at the last one.
            const std::size_t piece = std::min<std::size_t>(plain.size() - at, 1 + random() % 4000);
            std::vector<sdkhost::TransitionList> pending(1);
            pending[0].Append(plain.data() + at, plain.data() + at + piece);
            at += piece;
            // Every transition below the published count is there.
            const U64 known = at < plain.size() ? plain[at] : count;
            capture.feed->Publish(capture, pending, known);
            std::this_thread::yield();
        }
        capture.feed->Finish(capture, count);
    });
    std::vector<U64> seen;
    bool ended = false;
    {
        // The count given is 0; how far the reader may go comes from the feed.
        AnalyzerChannelData data(capture.lines[0], 0, nullptr, capture.feed.get());
        try {
            for (;;) {
                const U64 next = data.GetSampleOfNextEdge();
                // With no transition left the call returns a sample at or past the end instead of
                // throwing, which is what ends this loop.
                if (next >= count) break;
                EXPECT_TRUE(data.WouldAdvancingToAbsPositionCauseTransition(next));
                data.AdvanceToNextEdge();
                seen.push_back(data.GetSampleNumber());
            }
            data.AdvanceToAbsPosition(count); // past the end: the worker ends
        } catch (const AnalyzerWorkerExit& e) {
            // The reason is checked because a stop request arrives as the same exception type.
            ended = e.GetReason() == AnalyzerWorkerExit::Reason::EndOfData;
        }
    }
    writer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(seen, plain);
}

TEST(CaptureFeed, AStopEndsAReaderThatWaits) {
    sdkhost::Capture capture;
    capture.lines.resize(1);
    capture.feed = std::make_shared<sdkhost::CaptureFeed>();
    std::vector<sdkhost::TransitionList> pending(1);
    pending[0].push_back(5);
    // Samples below 10 are published with one edge at 5, so the first advance succeeds and the
    // second has to wait.
    capture.feed->Publish(capture, pending, 10);
    std::atomic<bool> stop{false};
    AnalyzerChannelData data(capture.lines[0], 0, &stop, capture.feed.get());
    data.AdvanceToNextEdge();
    std::thread stopper([&] {
        // The pause gives the reader time to start waiting. The expected result is the same if the
        // flag is set first.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop = true;
    });
    // It starts as the other reason, so an advance that returns without throwing fails the test as
    // well.
    AnalyzerWorkerExit::Reason reason = AnalyzerWorkerExit::Reason::EndOfData;
    try {
        data.AdvanceToNextEdge(); // nothing more is published
    } catch (const AnalyzerWorkerExit& e) {
        reason = e.GetReason();
    }
    stopper.join();
    EXPECT_EQ(reason, AnalyzerWorkerExit::Reason::StopRequested);
}

TEST(CaptureFeed, AFailedReadEndsTheDataWhereItStopped) {
    sdkhost::Capture capture;
    capture.lines.resize(1);
    capture.feed = std::make_shared<sdkhost::CaptureFeed>();
    std::vector<sdkhost::TransitionList> pending(1);
    pending[0] = {3, 7};
    capture.feed->Publish(capture, pending, 8);
    AnalyzerChannelData data(capture.lines[0], 0, nullptr, capture.feed.get());
    data.AdvanceToNextEdge();
    // Both published edges can still be read; the failure affects what would come after them.
    data.AdvanceToNextEdge();
    EXPECT_EQ(data.GetSampleNumber(), 7u);
    // The failure may arrive before or during the wait, and the advance has to throw in both
    // cases.
    std::thread failer([&] { capture.feed->Fail("the file ends inside a chunk"); });
    EXPECT_THROW(data.AdvanceToNextEdge(), AnalyzerWorkerExit);
    failer.join();
    EXPECT_TRUE(capture.feed->Now().failed);
    EXPECT_EQ(capture.feed->Failure(), "the file ends inside a chunk");
}

} // namespace

// Taps get each line's new entries once, in order, whether published
// before they were added or after; a tap that fails on what is there
// already is not kept, so the reader never calls it again (its owner is
// gone), and one removed is called no more.
TEST(CaptureFeed, TapsGetEveryEntryOnceAndAFailedOneIsNotKept) {
    sdkhost::Capture capture;
    capture.lines.resize(2);
    capture.feed = std::make_shared<sdkhost::CaptureFeed>();
    auto publish = [&](std::vector<U64> a, std::vector<U64> b, U64 samples) {
        std::vector<sdkhost::TransitionList> pending(2);
        pending[0] = a;
        pending[1] = b;
        capture.feed->Publish(capture, pending, samples);
    };
    publish({1, 4}, {2}, 5);
    std::vector<std::vector<U64>> seen(2);
    const std::size_t kept =
        capture.feed->AddTap(capture, [&](std::size_t line, const sdkhost::TransitionList& list, U64 from) {
            for (U64 i = from; i < list.size(); ++i)
                seen[line].push_back(list[i]);
        });
    int failedCalls = 0;
    EXPECT_THROW(capture.feed->AddTap(capture,
                                      [&](std::size_t, const sdkhost::TransitionList&, U64) {
                                          ++failedCalls;
                                          throw std::runtime_error("no room");
                                      }),
                 std::runtime_error);
    EXPECT_EQ(failedCalls, 1);
    publish({7}, {6, 9}, 10);
    EXPECT_EQ(failedCalls, 1) << "a tap that failed was called again";
    capture.feed->RemoveTap(kept);
    publish({12}, {}, 13);
    capture.feed->Finish(capture, 13);
    EXPECT_EQ(seen[0], (std::vector<U64>{1, 4, 7}));
    EXPECT_EQ(seen[1], (std::vector<U64>{2, 6, 9}));
}
