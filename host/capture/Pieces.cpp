#include "host/capture/Pieces.h"

namespace vornak {

namespace {

// Below this many changes, joining on one thread is quicker than starting others.
constexpr std::size_t kJoinOnThreadsFrom = std::size_t{1} << 20;

void JoinLine(std::vector<PieceEdges>& pieces, const std::vector<U64>& starts, std::size_t line, unsigned bit,
              sdkhost::CaptureLine& into) {
    // Room for every piece's changes and one more at each boundary, so that
    // the list grows once.
    std::size_t total = 0;
    for (const PieceEdges& p : pieces)
        total += p.lines[line].size() + 1;
    bool started = false;
    U64 last = 0;
    std::vector<U64>& all = into.transitions;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        PieceEdges& p = pieces[k];
        if (!p.any) continue;
        if (!started) {
            into.initial = (p.firstValue >> bit) & 1 ? BIT_HIGH : BIT_LOW;
            all = std::move(p.lines[line]);
            all.reserve(total);
            AdviseHugePages(all);
            started = true;
        } else {
            if (((last ^ p.firstValue) >> bit) & 1) all.push_back(starts[k]);
            all.insert(all.end(), p.lines[line].begin(), p.lines[line].end());
            p.lines[line] = std::vector<U64>();
        }
        last = p.lastValue;
    }
}

} // namespace

void JoinPieces(std::vector<PieceEdges>& pieces, const std::vector<U64>& starts,
                const std::vector<unsigned>& bitOfLine, std::vector<sdkhost::CaptureLine>& lines) {
    for (PieceEdges& p : pieces)
        p.lines.resize(lines.size());
    std::size_t changes = 0;
    for (const PieceEdges& p : pieces)
        for (const auto& l : p.lines)
            changes += l.size();
    // The lines are independent of each other: long ones join side by side.
    if (changes < kJoinOnThreadsFrom || lines.size() < 2) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            JoinLine(pieces, starts, i, bitOfLine[i], lines[i]);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto run = [&]() {
        for (std::size_t i; (i = next++) < lines.size();)
            JoinLine(pieces, starts, i, bitOfLine[i], lines[i]);
    };
    std::vector<std::thread> pool;
    for (unsigned t = PieceThreads(0, lines.size()); t > 0; --t)
        pool.emplace_back(run);
    for (std::thread& t : pool)
        t.join();
}

} // namespace vornak
