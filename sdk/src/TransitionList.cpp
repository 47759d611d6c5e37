/*
 * Keeps an ascending list of 64-bit sample numbers in little memory, as blocks of 32-bit offsets
 * from a 64-bit base. Each block also records the list index of its first sample, so a lookup by
 * index or by sample first searches the blocks, then goes into one. Old blocks can give up their
 * offsets while their records stay, which keeps later indices unchanged. Blocks are freed by hand
 * and every allocation is matched by a refund to TransitionBudget, so code that moves or drops a
 * block must keep its pointer, its capacity and mTail in step.
 */
#include "host/TransitionList.h"
#include "host/TransitionBudget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace sdkhost {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

U64 OffsetBytes(U32 capacity) { return U64{capacity} * sizeof(U32); }

// The largest blocks are huge-page sized and aligned: a long capture then
// takes a page fault per 2 MiB of transitions, not per 4 KiB. Every block
// is counted against the process's budget before it is allocated.
U32* AllocateOffsets(U32 capacity) {
    const std::size_t bytes = std::size_t{capacity} * sizeof(U32);
    TransitionBudget::Charge(bytes);
    void* memory = nullptr;
    // Reached at a capacity of 524288 offsets, 4 bytes each. The madvise call is only a hint, so
    // its result is ignored.
    if (bytes == kHugePage) {
        memory = std::aligned_alloc(kHugePage, bytes);
#if defined(MADV_HUGEPAGE)
        if (memory != nullptr) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    } else {
        memory = std::malloc(bytes);
    }
    if (memory == nullptr) {
        // Undoes the charge, so the budget counts only memory really held.
        TransitionBudget::Refund(bytes);
        throw std::bad_alloc();
    }
    return static_cast<U32*>(memory);
}

// `capacity` must be the one the block is charged for now, or the budget drifts.
void FreeOffsets(U32* offsets, U32 capacity) {
    if (offsets == nullptr) return;
    std::free(offsets);
    TransitionBudget::Refund(OffsetBytes(capacity));
}

} // namespace

TransitionList::TransitionList(std::initializer_list<U64> samples) {
    for (U64 s : samples)
        push_back(s);
}

TransitionList::TransitionList(const std::vector<U64>& samples) {
    Append(samples.data(), samples.data() + samples.size());
}

TransitionList::~TransitionList() { Release(); }

TransitionList::TransitionList(TransitionList&& other) noexcept
    : mBlocks(std::move(other.mBlocks)), mTail(mBlocks.empty() ? nullptr : &mBlocks.back()),
      mSize(other.mSize) {
    other.mBlocks.clear();
    other.mTail = nullptr;
    other.mSize = 0;
}

TransitionList& TransitionList::operator=(TransitionList&& other) noexcept {
    if (this == &other) return *this;
    // Moving the vector alone would drop the old records without freeing their offsets.
    Release();
    mBlocks = std::move(other.mBlocks);
    mTail = mBlocks.empty() ? nullptr : &mBlocks.back();
    mSize = other.mSize;
    other.mBlocks.clear();
    other.mTail = nullptr;
    other.mSize = 0;
    return *this;
}

TransitionList::TransitionList(const TransitionList& other) { *this = other; }

TransitionList& TransitionList::operator=(const TransitionList& other) {
    if (this == &other) return *this;
    // Made apart first: a copy that runs out of room leaves this list as it was.
    TransitionList copy;
    copy.mBlocks.reserve(other.mBlocks.size());
    for (const Block& b : other.mBlocks) {
        Block block = b;
        // Cleared before anything can throw: otherwise the destructor of `copy` would free storage
        // that belongs to `other`.
        block.offsets = nullptr;
        block.capacity = 0;
        copy.mBlocks.push_back(block);
        if (b.offsets != nullptr) {
            // Stored in a record `copy` already owns, so a later failure frees it. Room is taken
            // for the count only, without the source's spare capacity.
            copy.mBlocks.back().offsets = AllocateOffsets(b.count);
            copy.mBlocks.back().capacity = b.count;
            std::memcpy(copy.mBlocks.back().offsets, b.offsets, std::size_t{b.count} * sizeof(U32));
        }
    }
    copy.mSize = other.mSize;
    copy.mTail = copy.mBlocks.empty() ? nullptr : &copy.mBlocks.back();
    *this = std::move(copy);
    return *this;
}

TransitionList& TransitionList::operator=(std::initializer_list<U64> samples) {
    clear();
    for (U64 s : samples)
        push_back(s);
    return *this;
}

TransitionList& TransitionList::operator=(const std::vector<U64>& samples) {
    clear();
    Append(samples.data(), samples.data() + samples.size());
    return *this;
}

void TransitionList::Release() {
    for (Block& b : mBlocks)
        FreeOffsets(b.offsets, b.capacity);
    mBlocks.clear();
    mTail = nullptr;
    mSize = 0;
}

void TransitionList::clear() { Release(); }

void TransitionList::PushToNewBlock(U64 sample) {
    Block block;
    // The first sample is the base itself, hence offset 0, and mSize is the index it gets.
    block.base = sample;
    block.first = mSize;
    // Twice what the last block took: a full block doubles, a block cut
    // short by a wide gap starts the next one small again.
    block.capacity =
        mTail == nullptr ? mNextCapacity : std::min(kMaxCapacity, std::max(kFirstCapacity, mTail->count * 2));
    block.offsets = AllocateOffsets(block.capacity);
    block.offsets[0] = 0;
    block.count = 1;
    try {
        mBlocks.push_back(block);
    } catch (...) {
        // No record owns the offsets yet, so they would leak and stay charged.
        FreeOffsets(block.offsets, block.capacity);
        throw;
    }
    // push_back may have moved the records, so the old pointer can dangle.
    mTail = &mBlocks.back();
    ++mSize;
}

// Takes over the blocks of `later` without copying offsets. Its samples must follow this list's,
// since the searches rely on ascending order.
void TransitionList::Append(TransitionList&& later) {
    if (later.mBlocks.empty()) return;
    if (mBlocks.empty()) {
        const U32 next = later.mTail->capacity;
        *this = std::move(later);
        // The moved-from list is empty, as its move leaves it, and grows on
        // from where it was.
        later.mNextCapacity = next; // NOLINT(bugprone-use-after-move)
        return;
    }
    later.mNextCapacity = later.mTail->capacity;
    // Reserved before any block changes hands: a throw inside the loop would leave both lists
    // owning the same offsets.
    mBlocks.reserve(mBlocks.size() + later.mBlocks.size());
    for (Block& b : later.mBlocks) {
        // With 300 samples here, blocks of `later` starting at 0 and 200 now start at 300 and 500.
        b.first += mSize;
        mBlocks.push_back(b);
    }
    mSize += later.mSize;
    mTail = &mBlocks.back();
    later.mBlocks.clear();
    later.mTail = nullptr;
    later.mSize = 0;
}

void TransitionList::ReleaseBlock(std::size_t index) {
    // The last block is never released, since it is the one mTail points to.
    if (index + 1 >= mBlocks.size()) return;
    Block& b = mBlocks[index];
    if (b.offsets == nullptr) return;
    // Kept because UpperBound and HoldsFrom still need the block's end once its offsets are gone.
    b.last = b.base + b.offsets[b.count - 1];
    FreeOffsets(b.offsets, b.capacity);
    b.offsets = nullptr;
    b.capacity = 0;
    // Blocks may be released out of order: after block 1 and then block 0, this steps from 0 to 2.
    while (mReleased < mBlocks.size() && mBlocks[mReleased].offsets == nullptr)
        ++mReleased;
}

// A block goes only when the next one starts at or before `sample`, so the latest transition up to
// `sample` stays readable. With blocks starting at 0, 100 and 200, sample 150 releases only the
// first.
void TransitionList::ReleaseBefore(U64 sample) {
    for (std::size_t b = mReleased; b + 1 < mBlocks.size(); ++b) {
        const Block& next = mBlocks[b + 1];
        if (next.offsets == nullptr || next.base + next.offsets[0] > sample) return;
        ReleaseBlock(b);
    }
}

void TransitionList::ReleaseBlocksBefore(std::size_t index) {
    for (std::size_t i = mReleased; i < index && i + 1 < mBlocks.size(); ++i)
        ReleaseBlock(i);
}

bool TransitionList::HoldsFrom(U64 sample) const {
    if (mReleased == 0 || sample <= mBlocks.front().base) return true;
    // The last released sample must lie below `sample`: if it is 99, then 100 passes and 99 does
    // not.
    return mReleased < mBlocks.size() && mBlocks[mReleased - 1].last < sample;
}

bool TransitionList::HoldsIndex(U64 index) const {
    return mReleased == 0 || (mReleased < mBlocks.size() && index >= mBlocks[mReleased].first);
}

void TransitionList::ShrinkTail() {
    if (mTail == nullptr || mTail->count == mTail->capacity) return;
    void* smaller = std::realloc(mTail->offsets, std::size_t{mTail->count} * sizeof(U32));
    if (smaller == nullptr) return; // the room stays; nothing is lost
    // Worked out before capacity is overwritten: shrinking 1024 offsets to 300 refunds 4096 - 1200
    // = 2896 bytes.
    TransitionBudget::Refund(OffsetBytes(mTail->capacity) - OffsetBytes(mTail->count));
    mTail->offsets = static_cast<U32*>(smaller);
    mTail->capacity = mTail->count;
}

void TransitionList::pop_back() {
    if (mTail == nullptr) return;
    --mSize;
    // An emptied block is removed at once, because reads of offsets[count - 1] need at least one
    // entry.
    if (--mTail->count == 0) {
        FreeOffsets(mTail->offsets, mTail->capacity);
        mBlocks.pop_back();
        mTail = mBlocks.empty() ? nullptr : &mBlocks.back();
    }
}

// Finds the last block whose first index is not above `index`. With firsts 0, 300 and 500, index
// 420 gives block 1. The list must not be empty.
std::size_t TransitionList::BlockOf(U64 index) const {
    const auto after = std::upper_bound(mBlocks.begin(), mBlocks.end(), index,
                                        [](U64 i, const Block& b) { return i < b.first; });
    return static_cast<std::size_t>(after - mBlocks.begin()) - 1;
}

// The index must be below the size and its block not released; neither is checked here.
U64 TransitionList::operator[](U64 index) const {
    const Block& b = mBlocks[BlockOf(index)];
    return b.base + b.offsets[index - b.first];
}

// Returns the index of the first sample above `sample`, or the size if there is none.
U64 TransitionList::UpperBound(U64 sample) const {
    // The first block that ends above the sample holds the answer.
    const auto block = std::partition_point(mBlocks.begin(), mBlocks.end(), [sample](const Block& b) {
        return (b.offsets == nullptr ? b.last : b.base + b.offsets[b.count - 1]) <= sample;
    });
    if (block == mBlocks.end()) return mSize;
    // Either the sample falls in the gap before this block, or the offsets are gone and the
    // block's first index is the closest answer left.
    if (sample < block->base || block->offsets == nullptr) return block->first;
    // With base 1000, first 300 and offsets 0, 5, 9, sample 1005 searches for 5 and gives 302.
    const U32* hit = std::upper_bound(block->offsets, block->offsets + block->count, sample - block->base);
    return block->first + static_cast<U64>(hit - block->offsets);
}

// For whole numbers, at or above `sample` means above `sample` - 1; 0 is split off because the
// subtraction would wrap.
U64 TransitionList::LowerBound(U64 sample) const { return sample == 0 ? 0 : UpperBound(sample - 1); }

// Keeps the samples in [from, to). They are read from their offsets, so the blocks in that range
// must still be held.
void TransitionList::KeepRange(U64 from, U64 to) {
    const U64 first = LowerBound(from);
    const U64 last = LowerBound(to);
    if (first == 0 && last == mSize) return;
    TransitionList kept;
    for (U64 i = first; i < last;) {
        const Block& b = mBlocks[BlockOf(i)];
        // Looks the block up once, then copies up to its end or the range's, whichever comes
        // first.
        const U64 stop = std::min(last, b.first + b.count);
        for (; i < stop; ++i)
            kept.push_back(b.base + b.offsets[i - b.first]);
    }
    *this = std::move(kept);
}

std::vector<U64> TransitionList::ToVector() const { return std::vector<U64>(begin(), end()); }

U64 TransitionList::MemoryBytes() const {
    U64 bytes = mBlocks.capacity() * sizeof(Block);
    for (const Block& b : mBlocks)
        bytes += U64{b.capacity} * sizeof(U32);
    return bytes;
}

bool TransitionList::operator==(const TransitionList& other) const {
    // Sizes are compared first, as std::equal would otherwise read past the end of a shorter
    // `other`.
    return mSize == other.mSize && std::equal(begin(), end(), other.begin());
}

bool TransitionList::operator==(const std::vector<U64>& other) const {
    return mSize == other.size() && std::equal(begin(), end(), other.begin());
}

} // namespace sdkhost
