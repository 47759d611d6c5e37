// Raw binary: nothing but samples, so the user supplies rate and sample width.
// A long regular file is read in stretches on a pool of threads.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "host/capture/CaptureError.h"
#include "host/capture/EdgeScanner.h"
#include "host/capture/MemoryPlan.h"
#include "host/capture/Pieces.h"
#include "host/capture/Readers.h"

namespace vornak {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
constexpr U64 kPieceBytes = U64{16} << 20;
constexpr U64 kStreamPieceBytes = U64{4} << 20;
// Smaller pieces of a short file start more threads (their stacks, their
// arenas, the lock on the address space) than they save.
constexpr U64 kSmallestPiece = U64{2} << 20;

std::array<U32, 64> AllBits(unsigned unit) {
    std::array<U32, 64> lineOfBit;
    lineOfBit.fill(EdgeScanner::kUnused);
    for (U32 b = 0; b < 8 * unit; ++b)
        lineOfBit[b] = b;
    return lineOfBit;
}

[[noreturn]] void PartSample(const InputFile& file, U64 at, U64 left, unsigned unit) {
    CaptureFailure(file.Name(), ByteWhere(at),
                   "truncated: " + std::to_string(left) + " bytes left over, not a whole " +
                       std::to_string(unit) + "-byte sample");
}

void SetLevels(sdkhost::Capture& capture, U64 first, unsigned unit) {
    for (U32 b = 0; b < 8 * unit; ++b)
        capture.lines[b].initial = (first >> b) & 1 ? BIT_HIGH : BIT_LOW;
}

// A read the transition budget stopped, told with what it had found.
[[noreturn]] void OverBudget(const InputFile& file, unsigned unit, const sdkhost::Capture& capture,
                             const sdkhost::TransitionBudgetExceeded& over,
                             const std::vector<sdkhost::TransitionList>* pending,
                             const std::vector<PieceEdges>* pieces,
                             const std::function<std::optional<MeasuredNeed>()>& measure = nullptr) {
    ReadSoFar read;
    read.total = file.Size() / unit;
    read.Add(capture);
    if (pending != nullptr) read.Add(capture, *pending);
    if (pieces != nullptr)
        for (const PieceEdges& piece : *pieces)
            read.Add(capture, piece.lines);
    OverMemoryBudget(file.Name(), over, read, measure ? measure() : std::nullopt);
}

// The changes of a regular file, piece by piece as ReadEachPiece reads it,
// with a piece's lists kept at most.
MeasuredNeed CountChanges(const InputFile& file, unsigned unit, U64 size, U64 pieceBytes, bool whole,
                          unsigned threads) {
    ChangeCounter counter(unit, AllBits(unit), 8 * unit);
    const std::size_t blockBytes = kBlockBytes / unit * unit;
    std::vector<U8> block(blockBytes);
    for (U64 begin = 0; begin < size; begin += pieceBytes) {
        const U64 end = std::min(size, begin + pieceBytes);
        for (U64 at = begin; at < end; at += blockBytes) {
            const std::size_t want = static_cast<std::size_t>(std::min<U64>(blockBytes, end - at));
            if (file.ReadFullAt(block.data(), want, at) != want)
                CaptureFailure(file.Name(), ByteWhere(at), "truncated while being read");
            counter.Scanner().Scan(block.data(), want / unit, at / unit);
        }
        counter.Collect();
    }
    return counter.Result(whole, threads);
}

// From the start, block after block: streams and short files. While the
// capture is decoded as it comes, what each read brings is handed over at
// once, so that a stream still being written is decoded as it grows.
U64 ReadStreamWithin(InputFile& file, unsigned unit, sdkhost::Capture& capture,
                     std::vector<sdkhost::TransitionList>& pending) {
    Delivery out(capture);
    EdgeScanner scanner(unit, AllBits(unit), pending);
    // A small file needs no more than its own size and one sample to see its end.
    const U64 known = file.Size();
    std::vector<U8> block(known != 0 && known < kBlockBytes
                              ? static_cast<std::size_t>(known / unit + 1) * unit
                              : kBlockBytes / unit * unit);
    U64 samples = 0;
    std::size_t held = 0; // the start of a sample the last read cut
    U64 delivered = 0;
    for (;;) {
        const std::size_t room = block.size() - held;
        const std::size_t got =
            out.Streaming() ? file.Read(block.data() + held, room) : file.ReadFull(block.data() + held, room);
        const std::size_t have = held + got;
        const std::size_t whole = have / unit;
        scanner.Scan(block.data(), whole, samples);
        if (samples == 0 && whole > 0) SetLevels(capture, scanner.FirstValue(), unit);
        samples += whole;
        held = have - whole * unit;
        if (held != 0) std::memmove(block.data(), block.data() + whole * unit, held);
        if (got == 0 || (!out.Streaming() && got < room)) break;
        // A stream that brings less than was asked for is slow: what it
        // brought is decoded at once. A fast one is handed over a few MiB at a time.
        if (out.Streaming() && samples > delivered &&
            (got < room || (samples - delivered) * unit >= kBlockBytes)) {
            out.Deliver(pending, samples);
            delivered = samples;
        }
    }
    if (held != 0) PartSample(file, samples * unit, held, unit);
    if (samples > 0) out.Deliver(pending, samples);
    return samples;
}

U64 ReadStream(InputFile& file, unsigned unit, sdkhost::Capture& capture) {
    std::vector<sdkhost::TransitionList> pending(8 * unit);
    try {
        return ReadStreamWithin(file, unit, capture, pending);
    } catch (const sdkhost::TransitionBudgetExceeded& over) {
        OverBudget(file, unit, capture, over, &pending, nullptr);
    }
}

void ReadEachPiece(InputFile& file, unsigned unit, U64 size, U64 pieceBytes, unsigned threads,
                   std::vector<PieceEdges>& pieces, PieceJoiner& joiner) {
    const std::array<U32, 64> lineOfBit = AllBits(unit);
    ForEachPiece<Scratch>(
        pieces, threads,
        [&](std::size_t k, Scratch& scratch) {
            const U64 begin = k * pieceBytes;
            const U64 end = std::min(size, begin + pieceBytes);
            PieceEdges& piece = pieces[k];
            piece.lines.resize(8 * unit);
            EdgeScanner scanner(unit, lineOfBit, piece.lines);
            const std::size_t blockBytes = kBlockBytes / unit * unit;
            U8* block = scratch.Reserve(blockBytes);
            for (U64 at = begin; at < end; at += blockBytes) {
                const std::size_t want = static_cast<std::size_t>(std::min<U64>(blockBytes, end - at));
                if (file.ReadFullAt(block, want, at) != want)
                    CaptureFailure(file.Name(), ByteWhere(at), "truncated while being read");
                scanner.Scan(block, want / unit, at / unit);
            }
            piece.Finish(scanner);
        },
        &joiner);
}

U64 ReadInPieces(InputFile& file, unsigned unit, U64 size, U64 pieceBytes, unsigned threads,
                 sdkhost::Capture& capture) {
    if (size % unit != 0) PartSample(file, size - size % unit, size % unit, unit);
    std::vector<PieceEdges> pieces(static_cast<std::size_t>((size + pieceBytes - 1) / pieceBytes));
    std::vector<U64> starts;
    for (std::size_t k = 0; k < pieces.size(); ++k)
        starts.push_back(k * pieceBytes / unit);
    std::vector<unsigned> bits;
    for (unsigned b = 0; b < 8 * unit; ++b)
        bits.push_back(b);
    PieceJoiner joiner(pieces, starts, bits, size / unit, capture);
    try {
        ReadEachPiece(file, unit, size, pieceBytes, threads, pieces, joiner);
    } catch (const sdkhost::TransitionBudgetExceeded& over) {
        // The file is counted to its end for a budget that reads it, once
        // what was read is let go (unless it is decoded as it is read, when
        // it is the decoding's to free).
        const bool whole = !capture.feed;
        auto measure = [&]() -> std::optional<MeasuredNeed> {
            pieces.clear();
            if (whole)
                for (sdkhost::CaptureLine& line : capture.lines)
                    line.transitions = sdkhost::TransitionList();
            return MeasureWithinTheBudget([&] {
                return CountChanges(file, unit, size, pieceBytes, whole,
                                    PieceThreads(threads, kMaxPieceThreads));
            });
        };
        OverBudget(file, unit, capture, over, nullptr, &pieces, measure);
    }
    return size / unit;
}

} // namespace

void ReadRawBinary(InputFile& file, const ReadOptions& options, sdkhost::Capture& capture, unsigned threads,
                   U64 pieceBytes) {
    const unsigned unit = options.unitSize;
    if (unit == 0 || unit > EdgeScanner::kMaxUnitSize)
        CaptureFailure(file.Name(), "", "--unitsize must be 1 to 8 bytes, not " + std::to_string(unit));
    if (options.rate == 0)
        CaptureFailure(file.Name(), "", "raw binary holds no sample rate; give it with --rate HZ");

    capture.format = "bin";
    capture.source = file.Name();
    capture.sampleRate = options.rate;
    capture.lines.resize(8 * unit);
    for (U32 b = 0; b < 8 * unit; ++b)
        capture.lines[b].name = "D" + std::to_string(b);
    const U64 size = file.Size();
    // A file's length is known before it is read; a stream's only at its end.
    if (size % unit != 0) PartSample(file, size - size % unit, size % unit, unit);
    Delivery(capture).Expect(size / unit);
    // Decoded as it is read, a file goes in smaller pieces: the few ahead of
    // the worker are what the read holds.
    // A small file still goes in pieces, one or two per thread, down to
    // kSmallestPiece: the worker starts on the first while the others are read.
    const U64 perThread = size / (2 * std::max(1u, PieceThreads(threads, kMaxPieceThreads)));
    const U64 defaultPiece =
        capture.feed ? std::clamp<U64>(perThread, kSmallestPiece, kStreamPieceBytes) : kPieceBytes;
    const U64 piece = std::max<U64>(unit, (pieceBytes == 0 ? defaultPiece : pieceBytes) / unit * unit);
    const bool inPieces =
        size >= 4 * piece && PieceThreads(threads, static_cast<std::size_t>(size / piece)) > 1;
    const U64 samples =
        inPieces ? ReadInPieces(file, unit, size, piece, threads, capture) : ReadStream(file, unit, capture);
    if (samples == 0) CaptureFailure(file.Name(), "", "empty file: no samples");
    Delivery(capture).Finish(samples);
}

std::shared_ptr<sdkhost::Capture> ReadRawBinary(InputFile& file, const ReadOptions& options, unsigned threads,
                                                U64 pieceBytes) {
    auto capture = std::make_shared<sdkhost::Capture>();
    ReadRawBinary(file, options, *capture, threads, pieceBytes);
    return capture;
}

} // namespace vornak
