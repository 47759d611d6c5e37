/*
 * Estimates the memory that a capture's transitions need, and turns a read stopped by the
 * transition budget into an error that states it. ChangeCounter is fed through its scanner,
 * emptied by Collect at the end of each piece and asked for its Result last.
 * MeasureWithinTheBudget runs such a count with the budget raised for its duration. ReadSoFar sums
 * the changes found before the stop, and OverMemoryBudget builds the message from that sum and the
 * measured need, or extrapolates where there is no measure.
 */
#include "host/capture/MemoryPlan.h"

#include <algorithm>

#include "host/capture/CaptureError.h"
#include "host/io/MemoryBudget.h"
#include "host/io/Text.h"

namespace vornak {

namespace {
constexpr std::size_t kLinesNamed = 8;
constexpr U64 kBytesPerTransition = 4;
constexpr U64 kMiB = U64{1} << 20;
// The largest block of a list: a piece's last one may hold that unused.
constexpr U64 kLargestBlock = U64{sdkhost::TransitionList::kMaxCapacity} * kBytesPerTransition;
} // namespace

// The scanner keeps a reference to mLists, so mLists must stay declared before it and keep its
// size.
ChangeCounter::ChangeCounter(unsigned unitSize, const std::array<U32, 64>& lineOfBit, std::size_t lines)
    : mLists(lines), mScanner(unitSize, lineOfBit, mLists) {}

void ChangeCounter::Collect() {
    U64 piece = 0;
    for (sdkhost::TransitionList& list : mLists) {
        mTransitions += list.size();
        const U64 bytes = list.size() * kBytesPerTransition;
        // A list of 10 changes takes 40 bytes and is charged up to 80; the extra stops growing at
        // kLargestBlock.
        piece += bytes + std::min(bytes, kLargestBlock);
        // A fresh list frees the blocks but stays at the address the scanner writes to.
        list = sdkhost::TransitionList();
    }
    mBytes += piece;
    mLargestPiece = std::max(mLargestPiece, piece);
}

MeasuredNeed ChangeCounter::Result(bool whole, unsigned threads) const {
    MeasuredNeed need;
    need.transitions = mTransitions;
    // A sixteenth is added as margin.
    const U64 held = mBytes + mBytes / 16;
    // With 4 threads and a largest piece of 3 MiB this is 2 * 5 * 3 + 16 = 46 MiB, unless held is
    // less.
    const U64 bytes = whole ? held : std::min(held, 2 * (U64{threads} + 1) * mLargestPiece + 16 * kMiB);
    // Rounded up to whole MiB and at least one, so the message can print it exactly and never as
    // 0M.
    need.budget = std::max<U64>((bytes + kMiB - 1) / kMiB, 1) * kMiB;
    return need;
}

std::optional<MeasuredNeed> MeasureWithinTheBudget(const std::function<MeasuredNeed()>& count) {
    // One piece may take more than a small budget given on purpose, but
    // never more than the machine's own default budget.
    const U64 limit = sdkhost::TransitionBudget::Limit();
    // A limit of 0 stays 0, where max would turn it into the default budget.
    sdkhost::TransitionBudget::SetLimit(limit == 0 ? 0 : std::max(limit, DefaultMemoryBudget()));
    std::optional<MeasuredNeed> need;
    try {
        need = count();
    } catch (const sdkhost::TransitionBudgetExceeded&) {
        need = std::nullopt;
    } catch (...) {
        // Without this the raised limit would outlive a count that failed for another reason.
        sdkhost::TransitionBudget::SetLimit(limit);
        throw;
    }
    sdkhost::TransitionBudget::SetLimit(limit);
    return need;
}

void ReadSoFar::Add(const sdkhost::Capture& capture, std::size_t index, const sdkhost::TransitionList& list) {
    for (std::size_t i = lines.size(); i < capture.lines.size(); ++i)
        lines.emplace_back(capture.lines[i].name, 0);
    if (index >= lines.size() || list.empty()) return;
    lines[index].second += list.size();
    // A last change at sample 99 means at least 100 samples were read. Where bytes are counted,
    // done is left alone.
    if (unit == Unit::Samples) done = std::max(done, list.back() + 1);
}

void ReadSoFar::Add(std::size_t index, const std::string& name, U64 count) {
    // Indexes skipped over get an empty name and a count of 0.
    if (index >= lines.size()) lines.resize(index + 1);
    lines[index].first = name;
    lines[index].second += count;
}

void ReadSoFar::Add(const sdkhost::Capture& capture) {
    auto count = [&] {
        for (std::size_t i = 0; i < capture.lines.size(); ++i)
            Add(capture, i, capture.lines[i].transitions);
    };
    if (capture.feed)
        capture.feed->WithLines([&](const sdkhost::CaptureFeed::Extent&) { count(); });
    else
        count();
}

void ReadSoFar::Add(const sdkhost::Capture& capture, const std::vector<sdkhost::TransitionList>& pending) {
    for (std::size_t i = 0; i < pending.size(); ++i)
        Add(capture, i, pending[i]);
}

void OverMemoryBudget(const std::string& file, const sdkhost::TransitionBudgetExceeded& over,
                      const ReadSoFar& read, const std::optional<MeasuredNeed>& measured) {
    U64 transitions = 0;
    for (const auto& line : read.lines)
        transitions += line.second;
    // The busiest lines first: they are the ones that take the memory.
    std::vector<std::pair<std::string, U64>> busiest = read.lines;
    // Stable, so lines with equal counts keep the capture's order.
    std::stable_sort(busiest.begin(), busiest.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string perLine;
    for (std::size_t i = 0; i < busiest.size() && i < kLinesNamed; ++i)
        perLine += (i == 0 ? "" : ", ") + busiest[i].first + " " + std::to_string(busiest[i].second);
    if (busiest.size() > kLinesNamed)
        perLine += ", and " + std::to_string(busiest.size() - kLinesNamed) + " lines more";

    std::string text =
        "over the memory budget of " + SizeText(over.Limit()) + " (--max-memory SIZE changes it): ";
    const std::string unit = read.unit == ReadSoFar::Unit::Samples ? "samples" : "bytes";
    if (read.total != 0)
        text += (read.unit == ReadSoFar::Unit::Samples ? "the capture holds " : "the file has ") +
                std::to_string(read.total) + " " + unit + ", and ";
    text += "its first " + std::to_string(read.done) + " " + unit + " already change " +
            std::to_string(transitions) + " times (" + perLine + "), holding " + SizeText(over.Held());
    if (measured) {
        text += "; counted to its end it changes " + std::to_string(measured->transitions) +
                " times: reading it takes --max-memory " + std::to_string(measured->budget / kMiB) + "M";
    } else if (read.total != 0 && read.done != 0 && read.done < read.total) {
        // Scaled by the share read: 100 MiB at a quarter of the capture gives 400 MiB. Doubles
        // keep the product from overflowing 64 bits, and the test above rules out dividing by
        // zero.
        const double need = static_cast<double>(std::max(over.Held(), transitions * kBytesPerTransition)) *
                            static_cast<double>(read.total) / static_cast<double>(read.done);
        text += "; at that pace the whole capture would need about " + SizeText(static_cast<U64>(need)) +
                ", more while it is read";
    } else {
        text += "; the whole capture would need more";
    }
    CaptureFailure(file, "", text);
}

} // namespace vornak
