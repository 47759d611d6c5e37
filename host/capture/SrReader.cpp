// sigrok sessions: a zip archive of `metadata` and the logic data in chunks
// logic-1-1, logic-1-2, ... The chunks are independent, so a pool of threads
// decompresses and scans them while the archive itself is read under a lock.
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

#include <libdeflate.h>
#include <zip.h>

#include "host/capture/CaptureError.h"
#include "host/capture/EdgeScanner.h"
#include "host/capture/MemoryPlan.h"
#include "host/capture/Pieces.h"
#include "host/capture/Readers.h"
#include "host/capture/SrMetadata.h"
#include "host/capture/SrSalvage.h"
#include "host/io/Spool.h"

namespace vornak {

namespace {

// Chunks up to this size are decompressed whole; bigger ones are streamed.
constexpr U64 kWholeChunkLimit = U64{64} << 20;
// Also the amount scanned between two hand-overs to the joiner.
constexpr std::size_t kStreamBlock = std::size_t{4} << 20;
// Decompressed data is checked and scanned in pieces that stay in the cache.
constexpr std::size_t kCheckPiece = std::size_t{256} << 10;
// Bounds what a text entry may take in memory, the version entry included.
constexpr std::size_t kMaxMetadata = std::size_t{1} << 20;

// The archive is opened for reading, so it is closed by discarding, which writes nothing back.
struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

// The text belongs to the error object, so it is copied before zip_error_fini releases it.
std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// A chunk whose data ends before the size its directory entry gives.
std::string ShorterThanClaimed(U64 holds, U64 claimed) {
    return "shorter than it claims: it holds " + std::to_string(holds) +
           " bytes, but the archive's directory "
           "gives it " +
           std::to_string(claimed);
}

// One data entry as the archive's directory describes it. The sizes and the CRC are claims until
// the data has been decompressed and compared with them.
struct Chunk {
    std::string name;
    zip_uint64_t entry = 0;
    U64 bytes = 0;
    U64 compressedBytes = 0;
    // The samples in the chunks before this one, which lets a thread number its samples without
    // waiting for those chunks.
    U64 firstSample = 0;
    U16 method = ZIP_CM_STORE;
    U32 crc = 0;
    bool whole = false; // decompressed in one piece from the raw entry data
};

// What each thread of the pool keeps from chunk to chunk.
struct ChunkState {
    // raw takes the packed bytes of a whole chunk, data the inflated ones.
    Scratch raw, data;
    // Null when memory runs out, which Decode tests before use. A libdeflate decompressor must not
    // serve two threads at once, hence one for each state.
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater{libdeflate_alloc_decompressor()};
};

class Session {
  public:
    Session(InputFile& file, const ReadOptions& options);
    void Read(unsigned threads, sdkhost::Capture& capture);

  private:
    void Open();
    // What a session cut short has lost.
    std::string CutWarning() const;
    std::string SmallEntry(const char* name);
    void FindChunks();
    // Decompresses and scans one chunk; the chunks of one scanner must come in order.
    // `index`: the chunk's place, for handing a long chunk over in parts.
    void Decode(std::size_t index, EdgeScanner& scanner, ChunkState& state);
    void DecodeInOrder(unsigned threads, sdkhost::Capture& capture);
    void DecodeWithin(unsigned threads, std::vector<PieceEdges>& edges, sdkhost::Capture& capture);
    void Stream(std::size_t index, EdgeScanner& scanner, zip_file_t* file);
    // The changes of the whole session, counted with a piece's kept at most.
    MeasuredNeed CountChanges(bool whole, unsigned threads);
    [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
        CaptureFailure(mFile.Name(), where, problem);
    }

    InputFile& mFile;
    const ReadOptions& mOptions;
    std::unique_ptr<SalvagedArchive> mSalvage; // before mZip, which reads from its file
    ZipPtr mZip;
    std::mutex mZipLock;
    SrMetadata mMeta;
    std::vector<Chunk> mChunks;
    std::array<U32, 64> mLineOfBit{};
    U64 mSamples = 0;
    PieceJoiner* mJoiner = nullptr;   // while the chunks are read
    std::function<void()> mAfterPart; // where a long chunk is handed over in parts (counting)
};

Session::Session(InputFile& file, const ReadOptions& options) : mFile(file), mOptions(options) {
    mLineOfBit.fill(EdgeScanner::kUnused);
}

void Session::Open() {
    int code = 0;
    zip_t* zip = nullptr;
    std::unique_ptr<Spool> spool;
    int fd = mFile.Descriptor();
    U64 size = mFile.Size();
    if (!mFile.IsRegular()) {
        // A stream (standard input, a pipe): the archive's directory is at
        // its end, so the stream is kept in a file first.
        spool = std::make_unique<Spool>(mFile, mOptions.memoryBudget);
        fd = spool->Descriptor();
        size = spool->Size();
        zip = zip_fdopen(::dup(fd), ZIP_CHECKCONS, &code);
    } else if (mFile.IsStandardInput()) {
        // A file given as standard input is read where it lies.
        ::lseek(fd, 0, SEEK_SET);
        zip = zip_fdopen(::dup(fd), ZIP_CHECKCONS, &code);
    } else {
        zip = zip_open(mFile.Path().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    }
    if (zip == nullptr) {
        // Cut short, a session has whole entries but no directory: those
        // are read, and the cut is told.
        mSalvage = SalvageCutArchive(fd, size, mFile.Name());
        if (mSalvage && mSalvage->entries == 0)
            Fail("",
                 "truncated at byte " + std::to_string(size) + ", inside its first entry: nothing is whole");
        if (mSalvage) zip = zip_fdopen(::dup(mSalvage->fd), ZIP_CHECKCONS, &code);
    }
    if (zip == nullptr) Fail("", "not a readable sigrok session (zip archive): " + ZipErrorText(code));
    mZip.reset(zip);
}

std::string Session::CutWarning() const {
    const std::string at = "truncated at byte " + std::to_string(mSalvage->cutAt);
    if (mSalvage->cutIn.empty())
        return at + ", in the archive's directory (or that is damaged): every entry is whole";
    const std::size_t n = mSalvage->entries;
    return at + " (the file ends " + mSalvage->cutIn + "): read the " + std::to_string(n) +
           (n == 1 ? " whole entry" : " whole entries") + " before it; what follows is lost";
}

std::string Session::SmallEntry(const char* name) {
    ZipFilePtr file(zip_fopen(mZip.get(), name, 0));
    if (!file) Fail(name, std::string("cannot read: ") + zip_strerror(mZip.get()));
    // One byte more than the limit: an entry of exactly 1 MiB passes, and a longer one is noticed
    // without reading it to its end. There is thus room left at each read, so a result of 0 can be
    // taken as the end of the entry.
    std::string text(kMaxMetadata + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), &text[filled], text.size() - filled);
        if (got < 0) Fail(name, std::string("cannot read: ") + zip_file_strerror(file.get()));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        if (filled > kMaxMetadata) Fail(name, "larger than 1 MiB");
    }
    text.resize(filled);
    return text;
}

void Session::FindChunks() {
    const std::string& prefix = mMeta.captureFile;
    std::map<U64, zip_uint64_t> numbered;
    const zip_int64_t entries = zip_get_num_entries(mZip.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* raw = zip_get_name(mZip.get(), static_cast<zip_uint64_t>(i), 0);
        if (raw == nullptr) continue;
        const std::string name(raw);
        if (name == prefix) {
            numbered.emplace(0, static_cast<zip_uint64_t>(i)); // the single-file form of old sessions
            continue;
        }
        if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
            name[prefix.size()] != '-' || name.size() > prefix.size() + 10)
            continue;
        U64 n = 0;
        bool digits = true;
        for (std::size_t k = prefix.size() + 1; k < name.size(); ++k) {
            digits = digits && name[k] >= '0' && name[k] <= '9';
            n = n * 10 + static_cast<unsigned>(name[k] - '0');
        }
        if (digits && n > 0) numbered.emplace(n, static_cast<zip_uint64_t>(i));
    }
    if (numbered.empty() && mSalvage) Fail("", CutWarning() + "; no sample data is among them");
    if (numbered.empty()) Fail("", "no sample data: the archive has no " + prefix + "-1");
    if (numbered.count(0) != 0 && numbered.size() > 1) Fail("", "both " + prefix + " and numbered chunks");
    U64 expected = numbered.begin()->first == 0 ? 0 : 1;
    for (const auto& [n, entry] : numbered) {
        const std::string name = n == 0 ? prefix : prefix + "-" + std::to_string(n);
        if (n != expected)
            Fail("", "missing chunk " + prefix + "-" + std::to_string(expected) + " (the archive has " +
                         name + ")");
        ++expected;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(mZip.get(), entry, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
            Fail(name, std::string("cannot read its size: ") + zip_strerror(mZip.get()));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
            Fail(name, "encrypted chunks are not supported");
        if (st.size % mMeta.unitSize != 0)
            Fail(name, "truncated: " + std::to_string(st.size) + " bytes, not whole " +
                           std::to_string(mMeta.unitSize) + "-byte samples");
        Chunk c;
        c.name = name;
        c.entry = entry;
        c.bytes = st.size;
        c.compressedBytes = st.comp_size;
        c.firstSample = mSamples;
        c.method = st.comp_method;
        c.crc = st.crc;
        c.whole = (c.method == ZIP_CM_STORE || c.method == ZIP_CM_DEFLATE) && c.bytes <= kWholeChunkLimit &&
                  (st.valid & ZIP_STAT_CRC) != 0 && (st.valid & ZIP_STAT_COMP_SIZE) != 0 &&
                  st.comp_size <= kWholeChunkLimit;
        if (c.bytes / mMeta.unitSize > ~U64{0} - mSamples)
            Fail(name, "the chunks hold more than 2^64 samples");
        mSamples += c.bytes / mMeta.unitSize;
        mChunks.push_back(c);
    }
}

void Session::Stream(std::size_t index, EdgeScanner& scanner, zip_file_t* file) {
    const Chunk& chunk = mChunks[index];
    const std::size_t unit = mMeta.unitSize;
    std::vector<U8> block(kStreamBlock / unit * unit);
    U64 done = 0;
    for (;;) {
        std::size_t filled = 0;
        while (filled < block.size()) {
            const zip_int64_t got = zip_fread(file, block.data() + filled, block.size() - filled);
            if (got < 0) Fail(chunk.name, std::string("bad compressed data: ") + zip_file_strerror(file));
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (done + filled > chunk.bytes) Fail(chunk.name, "holds more data than its directory entry says");
        scanner.Scan(block.data(), filled / unit, chunk.firstSample + done / unit);
        done += filled;
        if (filled < block.size()) break;
        if (mJoiner != nullptr) mJoiner->Partial(index, scanner, chunk.firstSample + done / unit);
        if (mAfterPart) mAfterPart();
    }
    if (done != chunk.bytes) Fail(chunk.name, ShorterThanClaimed(done, chunk.bytes));
}

void Session::Decode(std::size_t index, EdgeScanner& scanner, ChunkState& state) {
    const Chunk& chunk = mChunks[index];
    if (!state.inflater) Fail("", "out of memory for the decompressor");
    const std::size_t size = static_cast<std::size_t>(chunk.bytes);
    const std::size_t stored = static_cast<std::size_t>(chunk.compressedBytes);
    // The spare byte makes an entry longer than its directory size show up as filled > stored,
    // instead of looking like a buffer that is just full.
    U8* packed = chunk.whole ? state.raw.Reserve(stored + 1) : nullptr;
    std::size_t filled = 0;
    {
        // Declared ahead of file, so the entry is closed before the lock is let go. Inflating and
        // scanning a whole chunk happen after this block, beside the other threads.
        std::lock_guard<std::mutex> hold(mZipLock);
        ZipFilePtr file(zip_fopen_index(mZip.get(), chunk.entry, chunk.whole ? ZIP_FL_COMPRESSED : 0));
        if (!file) Fail(chunk.name, std::string("cannot read: ") + zip_strerror(mZip.get()));
        if (!chunk.whole) return Stream(index, scanner, file.get());
        for (zip_int64_t got; (got = zip_fread(file.get(), packed + filled, stored + 1 - filled)) != 0;) {
            if (got < 0) Fail(chunk.name, std::string("cannot read: ") + zip_file_strerror(file.get()));
            filled += static_cast<std::size_t>(got);
            if (filled > stored) Fail(chunk.name, "larger than its directory entry says");
        }
    }
    // Whole chunks are either stored or deflated; for stored ones the packed bytes are the samples
    // themselves.
    const U8* samples = packed;
    if (chunk.method == ZIP_CM_DEFLATE) {
        U8* out = state.data.Reserve(size);
        // The output has room for exactly the claimed size. Longer data therefore fails inside
        // libdeflate, while shorter data succeeds and shows in this count.
        std::size_t inflated = 0;
        const libdeflate_result r =
            libdeflate_deflate_decompress(state.inflater.get(), packed, filled, out, size, &inflated);
        if (r != LIBDEFLATE_SUCCESS) Fail(chunk.name, "bad compressed data");
        if (inflated != size) Fail(chunk.name, ShorterThanClaimed(inflated, size));
        samples = out;
    } else if (filled != size) {
        Fail(chunk.name, ShorterThanClaimed(filled, size));
    }
    // The check and the scan go through the chunk together, a piece at a
    // time, so that each piece is read from memory once; a chunk whose CRC
    // does not match fails as a whole.
    const std::size_t unit = mMeta.unitSize;
    // Whole samples again: 262144 bytes become 262143 for a width of 3. As size is a multiple of
    // the width too, the last piece also ends on a sample.
    const std::size_t piece = kCheckPiece / unit * unit;
    U32 crc = 0;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        // Each call carries on from the previous result, so the pieces add up to the CRC of the
        // whole chunk.
        crc = libdeflate_crc32(crc, samples + at, n);
        scanner.Scan(samples + at, n / unit, chunk.firstSample + at / unit);
    }
    if (crc != chunk.crc) Fail(chunk.name, "corrupt: its CRC does not match");
}

// The chunks' transitions are counted against the budget as they are found:
// a read that would pass it stops there and says what the session holds.
void Session::DecodeInOrder(unsigned threads, sdkhost::Capture& capture) {
    std::vector<PieceEdges> edges(mChunks.size());
    try {
        DecodeWithin(threads, edges, capture);
    } catch (const sdkhost::TransitionBudgetExceeded& over) {
        mJoiner = nullptr;
        ReadSoFar read;
        read.total = mSamples;
        read.Add(capture);
        for (const PieceEdges& piece : edges)
            read.Add(capture, piece.lines);
        // The session is counted to its end, so that the budget told is one
        // that reads it; what was read is let go first, unless it is
        // decoded as it is read, when it is the decoding's to free.
        edges.clear();
        if (!capture.feed)
            for (sdkhost::CaptureLine& line : capture.lines)
                line.transitions = sdkhost::TransitionList();
        const bool whole = !capture.feed;
        OverMemoryBudget(mFile.Name(), over, read, MeasureWithinTheBudget([&] {
                             return CountChanges(whole, PieceThreads(threads, mChunks.size()));
                         }));
    }
}

MeasuredNeed Session::CountChanges(bool whole, unsigned threads) {
    ChangeCounter counter(mMeta.unitSize, mLineOfBit, mMeta.probes.size());
    ChunkState state;
    mAfterPart = [&counter] { counter.Collect(); };
    for (std::size_t c = 0; c < mChunks.size(); ++c) {
        Decode(c, counter.Scanner(), state);
        counter.Collect();
    }
    mAfterPart = nullptr;
    return counter.Result(whole, threads);
}

void Session::DecodeWithin(unsigned threads, std::vector<PieceEdges>& edges, sdkhost::Capture& capture) {
    const std::size_t lines = mMeta.probes.size();
    std::vector<U64> starts;
    for (const Chunk& c : mChunks)
        starts.push_back(c.firstSample);
    std::vector<unsigned> bits;
    // The order of the probes is that of the capture's lines and of the lists in each piece.
    for (const auto& probe : mMeta.probes)
        bits.push_back(probe.first);
    PieceJoiner joiner(edges, starts, bits, mSamples, capture);
    mJoiner = &joiner;
    if (PieceThreads(threads, mChunks.size()) <= 1) {
        // One thread: one scanner runs through the chunks, each chunk's
        // changes joined as it ends.
        ChunkState state;
        for (std::size_t c = 0; c < mChunks.size(); ++c) {
            edges[c].lines.resize(lines);
            // A fresh scanner for each chunk knows nothing of the chunk before it; fitting the
            // pieces together is the joiner's work.
            EdgeScanner scanner(mMeta.unitSize, mLineOfBit, edges[c].lines);
            Decode(c, scanner, state);
            edges[c].Finish(scanner);
            joiner.Done(c);
        }
        mJoiner = nullptr;
        return;
    }
    ForEachPiece<ChunkState>(
        edges, threads,
        [&](std::size_t c, ChunkState& state) {
            // Each call writes to its own element of edges, which was sized beforehand, so the
            // threads need no lock here.
            edges[c].lines.resize(lines);
            EdgeScanner scanner(mMeta.unitSize, mLineOfBit, edges[c].lines);
            Decode(c, scanner, state);
            edges[c].Finish(scanner);
        },
        &joiner);
    mJoiner = nullptr;
}

void Session::Read(unsigned threads, sdkhost::Capture& into) {
    Open();
    if (zip_name_locate(mZip.get(), "metadata", 0) < 0) {
        if (mSalvage) Fail("", CutWarning() + "; the metadata is not among them: nothing to read");
        Fail("", "not a sigrok session: no metadata entry");
    }
    mMeta = ParseSrMetadata(SmallEntry("metadata"), mFile.Name());
    sdkhost::Capture* capture = &into;
    capture->format = "sr";
    capture->source = mFile.Name();
    capture->warnings = mMeta.warnings;
    if (mSalvage) capture->warnings.push_back(CutWarning());
    if (zip_name_locate(mZip.get(), "version", 0) >= 0) {
        const std::string version = SmallEntry("version");
        if (version != "1" && version != "2" && version != "2\n")
            capture->warnings.push_back("unknown session version '" + version.substr(0, 20) + "'");
    }
    if (mOptions.rate != 0) {
        if (mMeta.sampleRate != 0 && mMeta.sampleRate != mOptions.rate)
            capture->warnings.push_back("--rate " + std::to_string(mOptions.rate) + " replaces the file's " +
                                        std::to_string(mMeta.sampleRate) + " Hz");
        mMeta.sampleRate = mOptions.rate;
    }
    if (mMeta.sampleRate == 0) Fail("metadata", "no samplerate (give one with --rate HZ)");
    for (std::size_t i = 0; i < mMeta.probes.size(); ++i) {
        mLineOfBit[mMeta.probes[i].first] = static_cast<U32>(i);
        capture->lines.emplace_back();
        capture->lines.back().name = mMeta.probes[i].second;
    }
    FindChunks();
    if (mSamples == 0) Fail("", "no samples: the data chunks are empty");

    capture->sampleRate = mMeta.sampleRate;
    capture->triggerSample = mMeta.triggerSample < mSamples ? mMeta.triggerSample : 0;
    if (mMeta.triggerSample >= mSamples)
        capture->warnings.push_back("the trigger at sample " + std::to_string(mMeta.triggerSample) +
                                    " lies past the capture's end (" + std::to_string(mSamples) +
                                    " samples); times count from the first sample instead");
    Delivery(*capture).Expect(mSamples);
    DecodeInOrder(threads, *capture);
    Delivery(*capture).Finish(mSamples);
}

} // namespace

void ReadSigrokSession(InputFile& file, const ReadOptions& options, sdkhost::Capture& capture,
                       unsigned threads) {
    // The session is a temporary, so the archive is closed when this returns or throws.
    Session(file, options).Read(threads, capture);
}

// Reads into a capture of its own; when the read throws, the part read so far goes with it.
std::shared_ptr<sdkhost::Capture> ReadSigrokSession(InputFile& file, const ReadOptions& options,
                                                    unsigned threads) {
    auto capture = std::make_shared<sdkhost::Capture>();
    ReadSigrokSession(file, options, *capture, threads);
    return capture;
}

} // namespace vornak
