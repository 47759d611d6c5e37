/*
 * Keeps long ascending lists of sample numbers in unnamed temporary files, with only a small index
 * in memory. A list is cut into blocks: each block's first sample and file offset stay in memory,
 * and the rest is written as variable-length differences through a buffer. Lookups pick a block
 * from the index, read it back, decode it and keep the latest few. One such list is filled per
 * capture line, at once or through a tap on the feed, and one per marker channel, which falls back
 * to memory if its markers come out of order. Finish must follow the last append, before the last
 * block is read.
 */
#include "host/session/view/SpooledEdges.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/io/Errors.h"
#include "host/io/Spool.h"

namespace vornak::view {

namespace {

// Bytes gathered before a write, and blocks kept read.
constexpr std::size_t kWriteBytes = std::size_t{1} << 20;
constexpr std::size_t kKeptBlocks = 16;

[[noreturn]] void SpoolFailure(const char* what) {
    throw CommandError(Failure::WriteFailure, std::string("cannot keep the view's edges in ") +
                                                  TemporaryFolder() + ": " + what + ": " +
                                                  std::strerror(errno));
}

} // namespace

// Room for a whole difference past the point where the buffer is written out.
constexpr std::size_t kWriteRoom = kWriteBytes + 16;

SpooledEdges::SpooledEdges() : mOut(std::make_unique<unsigned char[]>(kWriteRoom)) {
    // O_TMPFILE makes a file without a name, so it goes when its last descriptor is closed, even
    // if the process dies.
    mFd = ::open(TemporaryFolder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Never in the place of a standard stream that was closed: what is
    // printed there must fail, not land in the spool.
    if (mFd >= 0 && mFd <= STDERR_FILENO) {
        // Asks for the lowest free descriptor above the standard ones. If that fails, mFd becomes
        // -1 and the test below reports it.
        const int moved = ::fcntl(mFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(mFd);
        mFd = moved;
    }
    if (mFd < 0) SpoolFailure("no file can be made there");
    mOffsets.push_back(0);
}

SpooledEdges::~SpooledEdges() {
    if (mFd >= 0) ::close(mFd);
}

void SpooledEdges::Append(U64 sample) {
    // A block's first sample goes to mFirsts and not to the file, so each block can be decoded
    // alone. Samples 1000, 1005 and 1305 leave 1000 in memory and write the differences 5 and 300
    // as the bytes 05, ac 02.
    if (mInBlock == kBlockEntries || mSize == 0) {
        // The bytes written plus those still in the buffer give the file offset the next byte will
        // have. The very first block needs no entry, as the constructor put its 0 there.
        if (mSize > 0) mOffsets.push_back(mWritten + mLength);
        mFirsts.push_back(sample);
        mInBlock = 0;
    } else {
        // Most differences take one byte: the reader hands over hundreds of
        // millions of them on its own thread.
        U64 delta = sample - mLast;
        unsigned char* out = mOut.get() + mLength;
        while (delta >= 0x80) {
            *out++ = static_cast<unsigned char>((delta & 0x7f) | 0x80);
            delta >>= 7;
        }
        *out++ = static_cast<unsigned char>(delta);
        mLength = static_cast<std::size_t>(out - mOut.get());
        // Tested after the write: a difference takes at most ten bytes, and the buffer has sixteen
        // to spare past this mark.
        if (mLength >= kWriteBytes) Flush();
    }
    ++mInBlock;
    ++mSize;
    mLast = sample;
}

// The reader hands hundreds of millions of transitions over on its own
// thread, under the feed's lock: a run of them is written in one tight loop,
// up to the end of the block being written and of the room left.
void SpooledEdges::Append(const sdkhost::TransitionList& list, U64 from) {
    for (const sdkhost::TransitionList::Block& block : list.Blocks()) {
        // Only the transitions from index "from" on are new. Blocks wholly before it are skipped,
        // and one that straddles it is entered midway: a block starting at 100 with from = 130
        // begins at i = 30.
        if (block.first + block.count <= from) continue;
        const U32* offsets = block.offsets;
        U32 i = from > block.first ? static_cast<U32>(from - block.first) : 0;
        while (i < block.count) {
            // The first entry of a spool block goes through the single Append, which opens the
            // block; the loop below writes differences only.
            if (mInBlock == kBlockEntries || mSize == 0) {
                Append(block.base + offsets[i++]);
                continue;
            }
            constexpr std::size_t kLongest = 10; // bytes of a 64-bit difference
            // The run ends with the list's block, the spool's block or the room left, counted at
            // ten bytes an entry so the loop need not check. The buffer is below kWriteBytes here,
            // leaving more than sixteen bytes, so the run is at least one and the loop moves on.
            const U32 run = static_cast<U32>(std::min<std::size_t>(
                {block.count - i, kBlockEntries - mInBlock, (kWriteRoom - mLength) / kLongest}));
            unsigned char* out = mOut.get() + mLength;
            U64 last = mLast;
            for (const U32* at = offsets + i; at != offsets + i + run; ++at) {
                const U64 sample = block.base + *at;
                U64 delta = sample - last;
                last = sample;
                while (delta >= 0x80) {
                    *out++ = static_cast<unsigned char>((delta & 0x7f) | 0x80);
                    delta >>= 7;
                }
                *out++ = static_cast<unsigned char>(delta);
            }
            mLength = static_cast<std::size_t>(out - mOut.get());
            mInBlock += run;
            mSize += run;
            mLast = last;
            i += run;
            if (mLength >= kWriteBytes) Flush();
        }
    }
}

void SpooledEdges::Flush() {
    std::size_t done = 0;
    while (done < mLength) {
        // pwrite may take fewer bytes than offered, so the rest is offered again. mWritten moves
        // with every part and stays the file offset of the next byte.
        const ssize_t n = ::pwrite(mFd, mOut.get() + done, mLength - done, static_cast<off_t>(mWritten));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) SpoolFailure("writing");
        done += static_cast<std::size_t>(n);
        mWritten += static_cast<U64>(n);
    }
    mLength = 0;
}

void SpooledEdges::Finish() {
    Flush();
    // The closing offset gives the last block an end, making one offset more than there are
    // blocks. The size test lets Finish be called twice, as happens to a marker channel out of
    // order, and adds nothing to an empty list.
    if (mOffsets.size() == mFirsts.size()) mOffsets.push_back(mWritten);
}

// The end of a run of blocks to read in one go, of at most kWriteBytes unless a single block is
// larger. Offsets 0, 400000, 800000, 1200000, 1600000 give 2 from block 0. The closing offset is
// left out of the search, so the last block forms a piece of its own, and the max ensures at least
// one block.
std::size_t SpooledEdges::PieceEnd(std::size_t block) const {
    const auto end = std::upper_bound(mOffsets.begin() + static_cast<std::ptrdiff_t>(block) + 1,
                                      mOffsets.end() - 1, mOffsets[block] + kWriteBytes);
    return std::max(block + 1, static_cast<std::size_t>(end - mOffsets.begin()) - 1);
}

void SpooledEdges::ReadBytes(U64 begin, U64 end, std::vector<unsigned char>& out) const {
    out.resize(end - begin);
    std::size_t done = 0;
    while (done < out.size()) {
        // pread leaves the file position alone, so threads can share the descriptor. Reading
        // nothing counts as a failure, since the offsets promise the bytes are there.
        const ssize_t n =
            ::pread(mFd, out.data() + done, out.size() - done, static_cast<off_t>(begin + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) SpoolFailure("reading back");
        done += static_cast<std::size_t>(n);
    }
}

// Needs the offset after the block, which the last block has only after Finish. A block of one
// entry has no bytes and yields just its first sample.
void SpooledEdges::Decode(std::size_t block, const unsigned char* bytes, std::vector<U64>& out) const {
    const unsigned char* const end = bytes + (mOffsets[block + 1] - mOffsets[block]);
    out.clear();
    U64 sample = mFirsts[block];
    out.push_back(sample);
    U64 delta = 0;
    int shift = 0;
    for (; bytes != end; ++bytes) {
        // Seven bits a byte, lowest first, with the top bit set on all but the last: ac 02 gives
        // 44 + (2 << 7) = 300.
        delta |= U64{*bytes & 0x7fu} << shift;
        shift += 7;
        if (*bytes & 0x80) continue;
        out.push_back(sample += delta);
        delta = 0;
        shift = 0;
    }
}

// The list runs from the latest used to the longest unused. The lock is held through the read, so
// two threads wanting the same block read it once, though others wait meanwhile.
std::shared_ptr<const std::vector<U64>> SpooledEdges::Cached(std::size_t block) const {
    const std::lock_guard<std::mutex> lock(mMutex);
    for (auto at = mKept.begin(); at != mKept.end(); ++at)
        if (at->first == block) {
            mKept.splice(mKept.begin(), mKept, at);
            return mKept.front().second;
        }
    auto entries = std::make_shared<std::vector<U64>>();
    std::vector<unsigned char> bytes;
    ReadBytes(mOffsets[block], mOffsets[block + 1], bytes);
    Decode(block, bytes.data(), *entries);
    mKept.emplace_front(block, entries);
    // Dropping a block here does not pull it from under a caller, who holds it by shared pointer.
    if (mKept.size() > kKeptBlocks) mKept.pop_back();
    return entries;
}

// The index must be below the size. The division finds the block because every block but the last
// is full.
U64 SpooledEdges::operator[](U64 index) const {
    const std::size_t block = static_cast<std::size_t>(index / kBlockEntries);
    return (*Cached(block))[static_cast<std::size_t>(index % kBlockEntries)];
}

// The samples never descend (markers may share one): the answer lies in the
// last block that starts below the sample, or starts the block after it.
U64 SpooledEdges::LowerBound(U64 sample) const {
    // Takes the block before the first one starting at or above the sample, as equal samples may
    // begin at the end of that block. If it has none, the search ends at its length, which is the
    // index of the next block's first entry, or the list's size after the last block.
    const auto from = std::lower_bound(mFirsts.begin(), mFirsts.end(), sample);
    if (from == mFirsts.begin()) return 0;
    const std::size_t block = static_cast<std::size_t>(from - mFirsts.begin()) - 1;
    const std::shared_ptr<const std::vector<U64>> entries = Cached(block);
    return U64{block} * kBlockEntries +
           static_cast<U64>(std::lower_bound(entries->begin(), entries->end(), sample) - entries->begin());
}

// Spools transitions the capture already holds and finishes at once. A line named twice is
// appended once, and lines not asked for stay null.
LaneSpool::LaneSpool(const sdkhost::Capture& capture, const std::vector<std::size_t>& lines) {
    mLines.resize(capture.lines.size());
    for (std::size_t line : lines)
        if (line < mLines.size() && !mLines[line]) {
            mLines[line] = std::make_unique<SpooledEdges>();
            mLines[line]->Append(capture.lines[line].transitions);
        }
    Finish();
}

LaneSpool::LaneSpool(sdkhost::Capture& capture, const std::vector<std::size_t>& lines) {
    mLines.resize(capture.lines.size());
    for (std::size_t line : lines)
        if (line < mLines.size()) mLines[line] = std::make_unique<SpooledEdges>();
    // The tap holds this object's address and may run on the reader's thread, so the spools are
    // made before it is added and the object must stay where it is until the tap is removed.
    auto tap = [this](std::size_t line, const sdkhost::TransitionList& list, U64 from) {
        if (line < mLines.size() && mLines[line]) mLines[line]->Append(list, from);
    };
    // Without a feed everything is handed over here, from index 0. In either case this constructor
    // leaves Finish to its user, to be called after the last transitions have come.
    if (!capture.feed) {
        for (std::size_t line = 0; line < capture.lines.size(); ++line)
            tap(line, capture.lines[line].transitions, 0);
        return;
    }
    mTapped = &capture;
    mTap = capture.feed->AddTap(capture, tap);
}

// A reader still at work (a run that failed) must not hand over to spools gone.
LaneSpool::~LaneSpool() {
    if (mTapped != nullptr) mTapped->feed->RemoveTap(mTap);
}

void LaneSpool::Finish() {
    for (const std::unique_ptr<SpooledEdges>& line : mLines)
        if (line) line->Finish();
}

// Null both for a line out of range and for one that was not asked to be spooled.
const SpooledEdges* LaneSpool::Line(std::size_t line) const {
    return line < mLines.size() ? mLines[line].get() : nullptr;
}

} // namespace vornak::view

namespace vornak::view {

bool IsErrorMarker(AnalyzerResults::MarkerType type) {
    return type == AnalyzerResults::ErrorDot || type == AnalyzerResults::ErrorSquare ||
           type == AnalyzerResults::ErrorX;
}

U64 SpooledMarkers::Count() const { return inOrder ? samples.size() : all.size(); }

sdkhost::MarkerRecord SpooledMarkers::At(U64 index) const {
    if (!inOrder) return all[index];
    // types holds runs as (first index, type), the first starting at 0, so there is always a run
    // before the bound. With runs at 0 and 5, index 4 takes the first type and index 7 the second.
    const auto run =
        std::upper_bound(types.begin(), types.end(), index, [](U64 i, const auto& r) { return i < r.first; });
    return {samples[index], std::prev(run)->second};
}

void MarkerSpool::Add(U64 sample, AnalyzerResults::MarkerType type, const Channel& channel) {
    // Markers in a row for one channel skip the search through the channels.
    if (mLast == nullptr || mLast->channel != channel) {
        mLast = nullptr;
        for (const std::unique_ptr<SpooledMarkers>& line : mChannels)
            if (line->channel == channel) mLast = line.get();
        if (mLast == nullptr) mLast = mChannels.emplace_back(std::make_unique<SpooledMarkers>(channel)).get();
    }
    SpooledMarkers& line = *mLast;
    if (IsErrorMarker(type)) line.errors.push_back({sample, type});
    if (line.inOrder && !line.samples.empty() && sample < line.samples.back()) {
        // Out of order: this channel's markers are kept whole and sorted at
        // the end, as few plug-ins ever need.
        line.samples.Finish();
        for (U64 i = 0; i < line.samples.size(); ++i)
            line.all.push_back(line.At(i));
        // Cleared only after the copy, because At reads from the other list once it is false.
        // Later markers of the channel then go to that list and the spool gets no more.
        line.inOrder = false;
    }
    if (!line.inOrder) return line.all.push_back({sample, type});
    // A new run begins where the type changes. Its index is the count before this sample is
    // appended, so this must come before the Append.
    if (line.types.empty() || line.types.back().second != type)
        line.types.emplace_back(line.samples.size(), type);
    line.samples.Append(sample);
}

void MarkerSpool::Finish() {
    auto bySample = [](const sdkhost::MarkerRecord& a, const sdkhost::MarkerRecord& b) {
        return a.sample < b.sample;
    };
    for (const std::unique_ptr<SpooledMarkers>& line : mChannels) {
        line->samples.Finish();
        if (line->inOrder) continue;
        // The stable sort keeps markers on the same sample in the order they were added. Channels
        // that stayed in order skip this, as their errors were gathered in order too.
        std::stable_sort(line->all.begin(), line->all.end(), bySample);
        std::stable_sort(line->errors.begin(), line->errors.end(), bySample);
    }
}

} // namespace vornak::view
