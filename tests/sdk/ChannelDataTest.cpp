// The forward-only line reader: levels, edges, the crossing test and the end
// of the data.
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <AnalyzerChannelData.h>
#include <host/Capture.h>
#include <host/TransitionBudget.h>

namespace {

// Drives AnalyzerChannelData over small in-memory lines and checks where it stands, what level it
// sees and how it ends. The scripted cases run through Perform, which turns one step into one call
// and one number, so a row can mix moves and queries. State carries over from step to step, which
// makes their order part of the case. Separate tests compare random jumps with a plain scan, raise
// a stop request midway, and open a line whose earlier blocks were freed. Both the end of the data
// and a stop arrive as an AnalyzerWorkerExit, told apart by its reason.
enum class Op { Level, Sample, AdvanceTo, Advance, NextEdge, SampleOfNextEdge, WouldCross, MoreEdges };

// Equal to 2^64 - 2, far beyond the sample counts used here, so it cannot be mistaken for a real
// answer. FollowsTheScript tests for it before it performs the step.
constexpr U64 kEnds = ~U64{0} - 1; // the step must end the worker with EndOfData

// Operations without an argument ignore arg, and the rows write 0 there.
struct Step {
    Op op;
    U64 arg;
    U64 expect; // level, sample, transitions passed, or bool; kEnds for the end of data
};

// The level flips at each transition, starting from initial. Valid samples run from 0 to
// sampleCount - 1. The name becomes the test name unchanged, so it must be unique and hold only
// letters, digits or underscores.
struct LineCase {
    std::string name;
    BitState initial;
    std::vector<U64> transitions;
    U64 sampleCount;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument type and prints the name in place of the object's raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineReader : public ::testing::TestWithParam<LineCase> {};

// Reduces the different return types to one U64 so that a single comparison serves all steps. An
// exit thrown by the reader passes straight through to the caller.
U64 Perform(AnalyzerChannelData& data, const Step& step) {
    switch (step.op) {
    case Op::Level:
        return data.GetBitState() == BIT_HIGH ? 1 : 0;
    case Op::Sample:
        return data.GetSampleNumber();
    case Op::AdvanceTo:
        return data.AdvanceToAbsPosition(step.arg);
    case Op::Advance:
        // Advance takes a 32-bit distance, so a larger arg would lose its upper bits here.
        return data.Advance(static_cast<U32>(step.arg));
    case Op::NextEdge:
        // The move itself returns nothing to compare, so the step answers with the sample it
        // landed on. At the end of the data it throws and the next line is not reached.
        data.AdvanceToNextEdge();
        return data.GetSampleNumber();
    case Op::SampleOfNextEdge:
        return data.GetSampleOfNextEdge();
    case Op::WouldCross:
        return data.WouldAdvancingToAbsPositionCauseTransition(step.arg) ? 1 : 0;
    case Op::MoreEdges:
        return data.DoMoreTransitionsExistInCurrentData() ? 1 : 0;
    }
    // Reached only by a value outside the enum, as all its members return above.
    return 0;
}

TEST_P(LineReader, FollowsTheScript) {
    const LineCase& c = GetParam();
    const sdkhost::CaptureLine line{"line", c.initial, c.transitions};
    // The null pointer means there is no stop flag, so the only exit these scripts expect is the
    // end of the data.
    AnalyzerChannelData data(line, c.sampleCount, nullptr);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // Adds the step's index to any failure below, which would otherwise name only the case.
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.expect == kEnds) {
            try {
                Perform(data, step);
                // Reached only if the step returned normally. The failure is recorded without
                // throwing, so the catch below does not see it.
                ADD_FAILURE() << "the step should have ended the data";
            } catch (const AnalyzerWorkerExit& exit) {
                EXPECT_EQ(exit.GetReason(), AnalyzerWorkerExit::Reason::EndOfData);
            }
        } else {
            EXPECT_EQ(Perform(data, step), step.expect);
        }
    }
}

// Line: low, rising at 3, falling at 5, rising at 9; 12 samples (0..11).
const std::vector<U64> kEdges{3, 5, 9};

// An edge belongs to the sample it falls on: from 0, moving to 3 passes one edge and reads high,
// and from 3 the crossing test for 3 says no but for 5 says yes. With no edge left, the next edge
// is given as the sample count, 12 for kEdges. In the last row the capture has 10 samples, so the
// transitions at 0, 10 and 20 do not count and the level at 0 stays low. Steps that expect kEnds
// come last in their rows.
INSTANTIATE_TEST_SUITE_P(
    Semantics, LineReader,
    ::testing::Values(
        LineCase{
            "StartsAtZeroWithTheInitialLevel",
            BIT_LOW,
            kEdges,
            12,
            {{Op::Sample, 0, 0}, {Op::Level, 0, 0}, {Op::SampleOfNextEdge, 0, 3}, {Op::MoreEdges, 0, 1}}},
        LineCase{"TheEdgeSampleHasTheNewLevel",
                 BIT_LOW,
                 kEdges,
                 12,
                 {{Op::AdvanceTo, 2, 0},
                  {Op::Level, 0, 0},
                  {Op::AdvanceTo, 3, 1},
                  {Op::Level, 0, 1},
                  {Op::AdvanceTo, 4, 0},
                  {Op::Level, 0, 1}}},
        LineCase{
            "AdvancingCountsEveryEdgePassed",
            BIT_HIGH,
            kEdges,
            12,
            {{Op::AdvanceTo, 9, 3}, {Op::Level, 0, 0}, {Op::SampleOfNextEdge, 0, 12}, {Op::MoreEdges, 0, 0}}},
        LineCase{"NextEdgeWalksThenEndsTheData",
                 BIT_LOW,
                 kEdges,
                 12,
                 {{Op::NextEdge, 0, 3},
                  {Op::Level, 0, 1},
                  {Op::NextEdge, 0, 5},
                  {Op::Level, 0, 0},
                  {Op::NextEdge, 0, 9},
                  {Op::Level, 0, 1},
                  {Op::NextEdge, 0, kEnds}}},
        LineCase{"CrossingCountsAnEdgeOnTheVerySample",
                 BIT_LOW,
                 kEdges,
                 12,
                 {{Op::WouldCross, 2, 0},
                  {Op::WouldCross, 3, 1},
                  {Op::AdvanceTo, 3, 1},
                  {Op::WouldCross, 3, 0},
                  {Op::WouldCross, 4, 0},
                  {Op::WouldCross, 5, 1},
                  {Op::Sample, 0, 3}}},
        LineCase{"NoEdgeLeftAnswersBeyondTheEnd",
                 BIT_LOW,
                 kEdges,
                 12,
                 {{Op::AdvanceTo, 10, 3},
                  {Op::SampleOfNextEdge, 0, 12},
                  {Op::WouldCross, ~U64{0}, 0},
                  {Op::MoreEdges, 0, 0},
                  {Op::NextEdge, 0, kEnds}}},
        LineCase{"TheLastSampleIsReachableThePastEndIsNot",
                 BIT_LOW,
                 kEdges,
                 12,
                 {{Op::AdvanceTo, 11, 3}, {Op::Sample, 0, 11}, {Op::AdvanceTo, 12, kEnds}}},
        LineCase{"NeverMovesBackwards",
                 BIT_LOW,
                 kEdges,
                 12,
                 {{Op::AdvanceTo, 6, 2}, {Op::AdvanceTo, 2, 0}, {Op::Sample, 0, 6}, {Op::Level, 0, 0}}},
        LineCase{"AdvanceIsRelative",
                 BIT_LOW,
                 kEdges,
                 12,
                 {{Op::Advance, 4, 1}, {Op::Advance, 5, 2}, {Op::Sample, 0, 9}, {Op::Advance, 3, kEnds}}},
        LineCase{"AFlatLineHasNoEdges",
                 BIT_HIGH,
                 {},
                 5,
                 {{Op::Level, 0, 1},
                  {Op::SampleOfNextEdge, 0, 5},
                  {Op::AdvanceTo, 4, 0},
                  {Op::NextEdge, 0, kEnds}}},
        LineCase{"EdgesOutsideTheCaptureAreIgnored",
                 BIT_LOW,
                 {0, 2, 10, 20},
                 10,
                 {{Op::Level, 0, 0},
                  {Op::NextEdge, 0, 2},
                  {Op::SampleOfNextEdge, 0, 10},
                  {Op::NextEdge, 0, kEnds}}}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return p.param.name; });

// Long jumps gallop over many transitions; every answer must match a plain
// scan of the same line.
TEST(LineReaderJumps, MatchAPlainScan) {
    // A fixed seed, so a failing run can be repeated.
    std::mt19937_64 random(7);
    std::vector<U64> transitions;
    U64 sample = 0;
    // Gaps run from 1 to 9 samples, so the transitions strictly ascend.
    for (int i = 0; i < 20000; ++i)
        transitions.push_back(sample += 1 + random() % 9);
    // Five past the last edge, which keeps all the edges inside the capture with a short flat tail
    // after them.
    const U64 count = sample + 5;
    const sdkhost::CaptureLine line{"line", BIT_HIGH, transitions};
    AnalyzerChannelData data(line, count, nullptr);

    U64 position = 0;
    std::size_t next = 0; // plain scan's first transition after position
    while (true) {
        // About one jump in four may reach 4999 samples, which at an average gap of 5 passes close
        // to a thousand edges; the others stay below 20 and may be 0, which must pass none.
        const U64 target = position + random() % (random() % 4 == 0 ? 5000 : 20);
        // Stops before a move past the last sample, which would throw rather than return a count.
        if (target >= count) break;
        std::size_t passed = 0;
        // The comparison includes the target, as an edge on the very sample counts as passed.
        while (next < transitions.size() && transitions[next] <= target)
            ++next, ++passed;
        if (target > position) position = target;
        ASSERT_EQ(data.AdvanceToAbsPosition(target), passed) << "to " << target;
        // The line starts high and flips at each edge, so an even number of passed edges means
        // high again.
        ASSERT_EQ(data.GetBitState(), next % 2 == 0 ? BIT_HIGH : BIT_LOW);
        ASSERT_EQ(data.GetSampleOfNextEdge(), next < transitions.size() ? transitions[next] : count);
    }
}

TEST(LineReaderStop, AStopRequestEndsMovesAlongTheLine) {
    const sdkhost::CaptureLine line{"line", BIT_LOW, {1, 2, 3, 4}};
    std::atomic<bool> stop{false};
    AnalyzerChannelData data(line, 10, &stop);
    // Moves to the edge at 1 while the flag is still false, so the check at the end can tell an
    // untouched position from a fresh reader at 0.
    data.AdvanceToNextEdge();
    // The reader holds a pointer to the flag, so setting it after construction still takes effect.
    stop = true;
    // The unary plus turns each lambda into a plain function pointer. Without it the two have
    // different types and the braced list would not compile. Both moves would succeed on this line
    // if no stop were set.
    for (auto move : {+[](AnalyzerChannelData& d) { d.AdvanceToNextEdge(); },
                      +[](AnalyzerChannelData& d) { d.AdvanceToAbsPosition(3); }}) {
        try {
            move(data);
            ADD_FAILURE() << "a stop request must end the worker";
        } catch (const AnalyzerWorkerExit& exit) {
            EXPECT_EQ(exit.GetReason(), AnalyzerWorkerExit::Reason::StopRequested);
        }
    }
    EXPECT_EQ(data.GetSampleNumber(), 1u); // nothing moved
}

// A line no setting names loses its blocks as a reader hands them over,
// all but the last; the channel data a run makes for every line, that one
// included, opens it safely, its freed blocks passed over.
TEST(LineReaderUnread, ALineNobodyReadsKeepsOnlyItsLastBlockAndOpensSafely) {
    sdkhost::Capture capture;
    capture.lines.resize(1);
    const auto feed = std::make_shared<sdkhost::CaptureFeed>();
    capture.feed = feed;
    capture.releaseBehind = true;
    capture.unread = {true};
    // Three times the largest block capacity, so the transitions cannot fit in one block and there
    // is something to free.
    const U64 changes = 3 * U64{sdkhost::TransitionList::kMaxCapacity};
    std::vector<sdkhost::TransitionList> pending(1);
    for (U64 s = 1; s <= changes; ++s)
        pending[0].push_back(2 * s);
    // Taken after the pending list is filled, so it already includes that list's memory.
    const U64 before = sdkhost::TransitionBudget::Held();
    const U64 whole = pending[0].MemoryBytes();
    // The last edge is at 2 * changes, so a count one higher just takes it in.
    feed->Publish(capture, pending, 2 * changes + 1);
    const sdkhost::TransitionList& line = capture.lines[0].transitions;
    EXPECT_EQ(line.size(), changes);
    EXPECT_EQ(line.back(), 2 * changes);
    // What the line still holds: no more than one block of the largest size.
    const U64 held = sdkhost::TransitionBudget::Held() + whole - before;
    EXPECT_LE(held, 4 * U64{sdkhost::TransitionList::kMaxCapacity});
    std::atomic<bool> stop{false};
    feed->Finish(capture, 2 * changes + 1);
    // Opening the reader is itself the check, as the line's early blocks are gone by now. The feed
    // is passed as a raw pointer, so the shared pointer above must outlive the reader.
    AnalyzerChannelData data(capture.lines[0], 2 * changes + 1, &stop, feed.get(),
                             &capture.lines[0].transitions);
    EXPECT_EQ(data.GetSampleNumber(), 0u);
}

} // namespace
