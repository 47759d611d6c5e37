// The samples at which one captured line changes, strictly ascending, kept
// compactly: blocks of 32-bit offsets from a 64-bit base, about four bytes a
// transition. A block never moves or is copied once written, so a list grows
// without copying what it holds, and two lists join by handing blocks over.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include <SdkTypes.h>

namespace sdkhost {

class SDK_API TransitionList {
  public:
    // One block: entries base + offsets[i] for i < count.
    struct Block {
        U64 base = 0;
        U64 first = 0; // the list index of entry 0
        U32 count = 0;
        U32 capacity = 0;
        U32* offsets = nullptr; // null once released
        U64 last = 0;           // the last entry, kept when the block is released
    };

    // Blocks start small, so that a capture of many quiet lines stays small,
    // and double up to this many entries (2 MiB).
    static constexpr U32 kFirstCapacity = 64;
    static constexpr U32 kMaxCapacity = U32{1} << 19;

    using value_type = U64;
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = U64;
        using difference_type = std::ptrdiff_t;
        using pointer = const U64*;
        using reference = U64;

        const_iterator() = default;
        const_iterator(const std::vector<Block>* blocks, std::size_t block, U32 entry)
            : mBlocks(blocks), mBlock(block), mEntry(entry) {}
        U64 operator*() const {
            const Block& b = (*mBlocks)[mBlock];
            return b.base + b.offsets[mEntry];
        }
        const_iterator& operator++() {
            if (++mEntry == (*mBlocks)[mBlock].count) {
                ++mBlock;
                mEntry = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& o) const { return mBlock == o.mBlock && mEntry == o.mEntry; }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

      private:
        const std::vector<Block>* mBlocks = nullptr;
        std::size_t mBlock = 0;
        U32 mEntry = 0;
    };
    using iterator = const_iterator;

    TransitionList() = default;
    TransitionList(std::initializer_list<U64> samples);
    TransitionList(const std::vector<U64>& samples); // NOLINT: a plain list converts
    ~TransitionList();
    TransitionList(TransitionList&& other) noexcept;
    TransitionList& operator=(TransitionList&& other) noexcept;
    TransitionList(const TransitionList& other);
    TransitionList& operator=(const TransitionList& other);
    TransitionList& operator=(std::initializer_list<U64> samples);
    TransitionList& operator=(const std::vector<U64>& samples);

    // Appends a sample above every one held.
    void push_back(U64 sample) {
        Block* tail = mTail;
        if (tail != nullptr && tail->count < tail->capacity && sample - tail->base <= kMaxOffset) {
            tail->offsets[tail->count++] = static_cast<U32>(sample - tail->base);
            ++mSize;
            return;
        }
        PushToNewBlock(sample);
    }
    void Append(const U64* begin, const U64* end) {
        for (; begin != end; ++begin)
            push_back(*begin);
    }
    // Takes every block of `later`, whose samples all lie above this list's.
    void Append(TransitionList&& later);
    void pop_back();
    void clear();
    // Gives the last block's unused room back, before the list is handed
    // over part-filled.
    void ShrinkTail();

    U64 size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    U64 front() const { return mBlocks.front().base; }
    U64 back() const { return mTail->base + mTail->offsets[mTail->count - 1]; }
    // O(log blocks).
    U64 operator[](U64 index) const;
    // The index of the first sample above `sample` (at or above, for LowerBound).
    U64 UpperBound(U64 sample) const;
    U64 LowerBound(U64 sample) const;
    // Keeps the samples in [from, to).
    void KeepRange(U64 from, U64 to);

    // Frees block `index` (never the last): a reader that has passed it
    // will not come back. Its entries are gone; the list's size, front and
    // back stay. Bounds that fall into a released block are not exact.
    void ReleaseBlock(std::size_t index);
    // Frees every block before the one holding the last sample at or below
    // `sample` (never the last): for readers that start at `sample` or later.
    void ReleaseBefore(U64 sample);
    // Frees every block before block `index` (never the last).
    void ReleaseBlocksBefore(std::size_t index);
    // Whether samples up to `sample` are all still held, so that the bounds
    // of a sample at or after it are exact.
    bool HoldsFrom(U64 sample) const;
    // The first block not released.
    std::size_t FirstHeldBlock() const { return mReleased; }
    // Whether entry `index` is still held.
    bool HoldsIndex(U64 index) const;

    const_iterator begin() const { return const_iterator(&mBlocks, 0, 0); }
    const_iterator end() const { return const_iterator(&mBlocks, mBlocks.size(), 0); }

    std::vector<U64> ToVector() const;
    // Bytes held, for budgets and figures.
    U64 MemoryBytes() const;

    const std::vector<Block>& Blocks() const { return mBlocks; }

    bool operator==(const TransitionList& other) const;
    bool operator!=(const TransitionList& other) const { return !(*this == other); }
    bool operator==(const std::vector<U64>& other) const;
    bool operator!=(const std::vector<U64>& other) const { return !(*this == other); }

  private:
    static constexpr U64 kMaxOffset = 0xFFFFFFFFu;
    void PushToNewBlock(U64 sample);
    void Release();
    // The block holding list index `index`.
    std::size_t BlockOf(U64 index) const;

    std::vector<Block> mBlocks;
    Block* mTail = nullptr;
    U64 mSize = 0;
    std::size_t mReleased = 0; // blocks released, all at the front
    // The first block's size once the list has been handed over: a list
    // filled again and again keeps the size it grew to.
    U32 mNextCapacity = kFirstCapacity;
};

} // namespace sdkhost
