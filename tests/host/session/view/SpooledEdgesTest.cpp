// The served view's edges kept in a file: every lookup against the same
// samples in memory, across block boundaries and differences of every
// width, and the feed's tap handing each transition over once, in order,
// however the reader hands the capture over.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include <host/Access.h>
#include <host/Capture.h>

#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/session/DecodeSession.h"
#include "host/session/view/SpooledEdges.h"

namespace vornak::view {
namespace {

// Makes a strictly rising list whose steps run from 1 to widest, so no sample repeats and the
// first is at least 2. The widest step must not be zero, since it is the divisor. The engine's
// sequence is fixed by the standard and the plain remainder adds nothing of the library's own, so
// one seed gives the same list on every platform.
std::vector<U64> Samples(std::size_t count, U64 widest, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<U64> samples;
    U64 at = 1;
    for (std::size_t i = 0; i < count; ++i)
        samples.push_back(at += 1 + random() % widest);
    return samples;
}

// Takes a spool that is already finished. An ASSERT here leaves only this function, so the caller
// goes on with its next comparison.
void ExpectSame(const SpooledEdges& spooled, const std::vector<U64>& samples, const std::string& what) {
    // The sizes come first because the lookups below index the spool by the positions of the list.
    ASSERT_EQ(spooled.size(), samples.size()) << what;
    if (!samples.empty()) {
        EXPECT_EQ(spooled.back(), samples.back()) << what;
    }
    std::vector<U64> read;
    spooled.ForEach([&](U64 s) { read.push_back(s); });
    EXPECT_EQ(read, samples) << what;
    // 97 shares no factor with any power of two, so in a long list the indexes checked keep moving
    // to other places within such blocks.
    for (std::size_t i = 0; i < samples.size(); i += 97) {
        EXPECT_EQ(spooled[i], samples[i]) << what << " at " << i;
    }
    // The probes can run up to one past the last sample, where the answer is the size of the list.
    // An empty list still gets probes from 0 to 10, which must all give 0.
    const U64 last = samples.empty() ? 10 : samples.back() + 2;
    // The step keeps the probes to about 3000 however far the samples reach: with last at 1500
    // every value is tried, with last at 30010 every eleventh.
    for (U64 probe = 0; probe < last; probe += 1 + last / 3001)
        for (const U64 at : {probe, probe + 1}) {
            // Both neighbours are tried because the answer changes right after a sample: for one
            // at index 4 with value 20, 20 gives 4 and 21 gives 5.
            const auto index = std::lower_bound(samples.begin(), samples.end(), at) - samples.begin();
            ASSERT_EQ(spooled.LowerBound(at), static_cast<U64>(index)) << what << " below " << at;
        }
}

TEST(SpooledEdges, LooksUpAsTheSamplesInMemoryDo) {
    struct Case {
        const char* what;
        std::size_t count;
        U64 widest;
    };
    // The sums stay within 64 bits: 5000 steps of at most 2^50 come to about 5.6e18, under the
    // 1.8e19 a U64 holds.
    const Case cases[] = {
        {"none", 0, 1},
        {"one", 1, 5},
        {"one block and one more", 513, 3},
        {"many blocks of one-byte differences", 20000, 100},
        {"differences of up to nine bytes", 5000, U64{1} << 50},
    };
    for (const Case& c : cases) {
        const std::vector<U64> samples = Samples(c.count, c.widest, static_cast<unsigned>(c.count));
        SpooledEdges one;
        for (U64 s : samples)
            one.Append(s);
        one.Finish();
        ExpectSame(one, samples, std::string(c.what) + ", one by one");
        // The same handed over as lists, the first from an index on.
        SpooledEdges lists;
        // For 513 samples half is 256, so the tail holds 257; for none or one it is 0 and the tail
        // is the whole list.
        const std::size_t half = samples.size() / 2;
        lists.Append(sdkhost::TransitionList(samples), 0);
        SpooledEdges tail;
        tail.Append(sdkhost::TransitionList(samples), half);
        // The tail is filled and finished while the other spool is still open, so the two must not
        // mix their samples.
        tail.Finish();
        lists.Finish();
        ExpectSame(lists, samples, std::string(c.what) + ", as a list");
        ExpectSame(tail, std::vector<U64>(samples.begin() + static_cast<std::ptrdiff_t>(half), samples.end()),
                   std::string(c.what) + ", from the middle");
    }
}

TEST(SpooledEdges, TheFeedHandsEveryTransitionOverOnceInOrder) {
    const std::vector<U64> samples = Samples(3000, 50, 7);
    // One run over a fresh capture. The flags choose whether the first 1000 samples are there
    // before the spool taps the feed, and whether the last 1000 bypass Publish.
    auto run = [&](bool publishedBeforeTap, bool wholeAtFinish) {
        sdkhost::Capture capture;
        // The second line gets no samples and is not asked for, which is what Line(1) is checked
        // for at the end.
        capture.lines.resize(2);
        capture.feed = std::make_shared<sdkhost::CaptureFeed>();
        auto publish = [&](std::size_t from, std::size_t to) {
            // One list for each line of the capture, the second left empty.
            std::vector<sdkhost::TransitionList> pending(2);
            for (std::size_t i = from; i < to; ++i)
                pending[0].push_back(samples[i]);
            // The last argument is one past the batch's last sample, so a batch must not be empty.
            capture.feed->Publish(capture, pending, samples[to - 1] + 1);
        };
        std::unique_ptr<LaneSpool> spool;
        // The braces make a list holding the index 0; parentheses would make an empty one.
        if (!publishedBeforeTap) spool = std::make_unique<LaneSpool>(capture, std::vector<std::size_t>{0});
        publish(0, 1000);
        if (publishedBeforeTap) spool = std::make_unique<LaneSpool>(capture, std::vector<std::size_t>{0});
        publish(1000, 2000);
        // A reader that puts the rest in place itself, then finishes.
        if (wholeAtFinish)
            for (std::size_t i = 2000; i < samples.size(); ++i)
                capture.lines[0].transitions.push_back(samples[i]);
        else
            publish(2000, samples.size());
        // The feed finishes before the spool does, as samples put straight into the capture have
        // had no Publish to hand them over.
        capture.feed->Finish(capture, samples.back() + 1);
        spool->Finish();
        EXPECT_EQ(spool->Line(1), nullptr);
        // A transition lost or handed over twice already shows in the size; one out of order shows
        // in the values.
        ExpectSame(*spool->Line(0), samples,
                   std::string(publishedBeforeTap ? "tapped late" : "tapped first") +
                       (wholeAtFinish ? ", the rest at the end" : ""));
    };
    // With both flags set the three thousands arrive by three ways: the first when the spool is
    // made, the second by Publish and the last at the feed's Finish.
    for (bool late : {false, true})
        for (bool whole : {false, true})
            run(late, whole);
}

// Each channel's markers as a list, in the order a reader gets them.
using MarkerLists = std::vector<std::pair<U64, std::vector<std::pair<U64, int>>>>;

// Decodes an example and reads its markers back from the store, or from the spool when one is
// given. Both ways yield the same shape, so the results compare directly, the order of the
// channels included.
MarkerLists Decoded(const std::string& example, unsigned workers, MarkerSpool* spool) {
    DecodeSession session(std::string(VORNAK_BIN_DIR) + "/libvornak.so");
    session.FrameWith({workers, 64, false});
    PrepareSession(session, {std::string(VORNAK_SOURCE_DIR) + "/examples/" + example, ReadOptions(),
                             RangeOptions(), SettingsOptions(), std::nullopt});
    session.Setup();
    sdkhost::ResultsStore& store = sdkhost::Access::Store(session.Results());
    // Set before Run, so that the markers go to the spool from the first one on.
    if (spool != nullptr)
        store.SendMarkersTo([spool](U64 sample, AnalyzerResults::MarkerType type, const Channel& channel) {
            spool->Add(sample, type, channel);
        });
    session.Run(false);
    MarkerLists lists;
    if (spool != nullptr) {
        spool->Finish();
        EXPECT_TRUE(store.MarkerChannels().empty()) << "the store kept markers it sent";
        for (const auto& line : spool->Channels()) {
            lists.emplace_back(line->channel.mChannelIndex, std::vector<std::pair<U64, int>>());
            for (U64 i = 0; i < line->Count(); ++i)
                lists.back().second.emplace_back(line->At(i).sample, line->At(i).type);
        }
        return lists;
    }
    for (const Channel& channel : store.MarkerChannels()) {
        lists.emplace_back(channel.mChannelIndex, std::vector<std::pair<U64, int>>());
        for (U64 i = 0; i < store.MarkerCount(channel); ++i)
            lists.back().second.emplace_back(store.GetMarker(channel, i).sample,
                                             store.GetMarker(channel, i).type);
    }
    return lists;
}

TEST(MarkerSpool, HoldsWhatTheStoreKeepsFromOneWorkerOrFromParts) {
    for (const char* example : {"trf7970a-iso15693-inventory.sr", "trf7970a-iso14443a-reqa.vcd"})
        for (unsigned workers : {1u, 4u}) {
            MarkerSpool spool;
            const MarkerLists kept = Decoded(example, workers, nullptr);
            // Two empty results would be equal too, so the example must have markers for the
            // comparison to mean anything.
            ASSERT_FALSE(kept.empty()) << example;
            EXPECT_EQ(Decoded(example, workers, &spool), kept) << example << ", " << workers << " workers";
        }
}

TEST(MarkerSpool, AChannelOutOfOrderIsSortedAndItsErrorsToo) {
    const Channel clock(0, 2, DIGITAL_CHANNEL), data(0, 0, DIGITAL_CHANNEL);
    MarkerSpool spool;
    // The clock's markers come at 50, 60, 30 and 60; only the 30 breaks their order.
    spool.Add(50, AnalyzerResults::UpArrow, clock);
    spool.Add(40, AnalyzerResults::ErrorX, data); // another channel, in order of its own
    spool.Add(60, AnalyzerResults::ErrorDot, clock);
    spool.Add(30, AnalyzerResults::ErrorX, clock);
    spool.Add(60, AnalyzerResults::DownArrow, clock);
    spool.Finish();
    ASSERT_EQ(spool.Channels().size(), 2u);
    // The clock comes first because its marker was added first, although its channel index is the
    // higher one.
    const SpooledMarkers& line = *spool.Channels()[0];
    // The flag tells how the markers arrived, so it stays false after they have been sorted.
    EXPECT_FALSE(line.inOrder);
    std::vector<std::pair<U64, int>> got;
    for (U64 i = 0; i < line.Count(); ++i)
        got.emplace_back(line.At(i).sample, line.At(i).type);
    // Stable: the two at sample 60 keep the order they came in.
    EXPECT_EQ(got, (std::vector<std::pair<U64, int>>{{30, AnalyzerResults::ErrorX},
                                                     {50, AnalyzerResults::UpArrow},
                                                     {60, AnalyzerResults::ErrorDot},
                                                     {60, AnalyzerResults::DownArrow}}));
    // The error at 60 came before the one at 30, so the separate list of errors needs sorting as
    // well.
    ASSERT_EQ(line.errors.size(), 2u);
    EXPECT_EQ(line.errors[0].sample, 30u);
    // The 40 follows the clock's 50 but is this channel's only marker: order is judged within a
    // channel.
    EXPECT_TRUE(spool.Channels()[1]->inOrder);
    EXPECT_EQ(spool.Channels()[1]->At(0).type, AnalyzerResults::ErrorX);
}

} // namespace
} // namespace vornak::view
