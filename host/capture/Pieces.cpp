#include "host/capture/Pieces.h"

namespace vornak {

namespace {

void JoinLine(std::vector<PieceEdges>& pieces, const std::vector<U64>& starts, std::size_t line, unsigned bit,
              sdkhost::CaptureLine& into) {
    // Each piece's blocks are handed over as they are: nothing is copied.
    bool started = false;
    U64 last = 0;
    sdkhost::TransitionList& all = into.transitions;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        PieceEdges& p = pieces[k];
        if (!p.any) continue;
        if (!started) {
            into.initial = (p.firstValue >> bit) & 1 ? BIT_HIGH : BIT_LOW;
            started = true;
        } else if (((last ^ p.firstValue) >> bit) & 1) {
            all.push_back(starts[k]);
        }
        all.Append(std::move(p.lines[line]));
        last = p.lastValue;
    }
}

} // namespace

void JoinPieces(std::vector<PieceEdges>& pieces, const std::vector<U64>& starts,
                const std::vector<unsigned>& bitOfLine, std::vector<sdkhost::CaptureLine>& lines) {
    for (PieceEdges& p : pieces)
        p.lines.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        JoinLine(pieces, starts, i, bitOfLine[i], lines[i]);
}

} // namespace vornak
