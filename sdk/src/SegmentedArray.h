// An append-only array whose elements never move: one writer appends, any
// number of readers read elements below a count the writer published.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "AnalyzerHelpers.h"
#include "SdkTypes.h"
#include "SpareSegments.h"

namespace sdkhost {

// The first segments double in size from kFirst elements, so a short array
// stays small; from kCapped elements on, every segment has that size, so
// that freeing the segments a reader has passed keeps the array's memory
// bounded however long it grows. Segment pointers sit in a directory of
// chunks, allocated by the writer as it reaches them and published through
// their slots; a reader that got an index from an acquire load of the
// published count also sees the segment.
template <class T> class SegmentedArray {
    // Segments are raw storage, filled element by element as they are
    // appended: a large segment costs address space, not memory, until used.
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "elements are copied into raw storage and never destroyed");

  public:
    SegmentedArray() {
        for (auto& chunk : mChunks)
            chunk.store(nullptr, std::memory_order_relaxed);
    }
    ~SegmentedArray() {
        for (U64 c = 0; c < kChunks; ++c) {
            std::atomic<T*>* slots = mChunks[c].load(std::memory_order_relaxed);
            if (slots == nullptr) continue;
            for (U64 i = 0; i < kChunkSlots; ++i)
                GiveSpareSegment(slots[i].load(std::memory_order_relaxed), SegmentBytes(c * kChunkSlots + i));
            delete[] slots;
        }
    }
    SegmentedArray(const SegmentedArray&) = delete;
    SegmentedArray& operator=(const SegmentedArray&) = delete;

    // Writer only. Returns the index of the new element.
    U64 Append(const T& value) {
        if (mCursor == mLimit) StartSegment();
        new (mCursor++) T(value);
        return mSize++;
    }
    // Writer only: appends `count` elements, a segment's room at a time.
    void AppendAll(const T* values, U64 count) {
        while (count > 0) {
            if (mCursor == mLimit) StartSegment();
            const U64 room = static_cast<U64>(mLimit - mCursor);
            const U64 n = count < room ? count : room;
            std::memcpy(static_cast<void*>(mCursor), values, static_cast<std::size_t>(n * sizeof(T)));
            mCursor += n;
            mSize += n;
            values += n;
            count -= n;
        }
    }
    // The elements from `index` to the end of its segment, at most `most`:
    // readers of published elements, as At.
    const T* Run(U64 index, U64 most, U64& count) const {
        const Where where = Locate(index);
        const U64 left = SegmentSize(where.segment) - where.offset;
        count = left < most ? left : most;
        return Slot(where.segment).load(std::memory_order_acquire) + where.offset;
    }
    // Writer only: elements appended so far, published or not.
    U64 WriterSize() const { return mSize; }

    // Writer and readers alike; index must be below a published count and
    // not freed.
    const T& At(U64 index) const {
        const Where where = Locate(index);
        return Slot(where.segment).load(std::memory_order_acquire)[where.offset];
    }
    // Whether the element's segment is still there.
    bool Holds(U64 index) const {
        return Slot(Locate(index).segment).load(std::memory_order_acquire) != nullptr;
    }
    // Writer only: an element not yet published may still change.
    T& WriterAt(U64 index) {
        const Where where = Locate(index);
        return Slot(where.segment).load(std::memory_order_relaxed)[where.offset];
    }

    // Writer only: frees every segment that lies wholly below `index`, none
    // of which any reader will read again. Returns the elements freed.
    U64 FreeBelow(U64 index) {
        while (mFreed < mSegmentCount && SegmentEnd(mFreed) <= index) {
            std::atomic<T*>& slot = Slot(mFreed);
            GiveSpareSegment(slot.exchange(nullptr, std::memory_order_acq_rel), SegmentBytes(mFreed));
            ++mFreed;
        }
        return mFreed == 0 ? 0 : SegmentEnd(mFreed - 1);
    }

  private:
    static constexpr unsigned kFirstBits = 10;
    static constexpr U64 kFirst = U64{1} << kFirstBits;
    static constexpr unsigned kCappedBits = 18;
    static constexpr U64 kCapped = U64{1} << kCappedBits;
    // Segments 0 .. kDoubling-1 double from kFirst up to kCapped / 2; they
    // hold kCapped - kFirst elements together.
    static constexpr unsigned kDoubling = kCappedBits - kFirstBits;
    static constexpr U64 kDoubled = kCapped - kFirst;
    static constexpr U64 kChunkSlots = U64{1} << 12;
    static constexpr U64 kChunks = U64{1} << 12; // 2^24 capped segments: 2^42 elements

    struct Where {
        U64 segment;
        U64 offset;
    };

    static Where Locate(U64 index) {
        if (index < kDoubled) {
            const U64 biased = index + kFirst; // never 0
            const unsigned top = 63u - static_cast<unsigned>(__builtin_clzll(biased));
            return Where{top - kFirstBits, biased - (U64{1} << top)};
        }
        const U64 past = index - kDoubled;
        return Where{kDoubling + (past >> kCappedBits), past & (kCapped - 1)};
    }
    static U64 SegmentSize(U64 segment) { return segment < kDoubling ? kFirst << segment : kCapped; }
    static std::size_t SegmentBytes(U64 segment) {
        return static_cast<std::size_t>(sizeof(T) * SegmentSize(segment));
    }
    static U64 SegmentEnd(U64 segment) {
        if (segment < kDoubling) return (kFirst << (segment + 1)) - kFirst;
        return kDoubled + (segment - kDoubling + 1) * kCapped;
    }

    std::atomic<T*>& Slot(U64 segment) const {
        std::atomic<T*>* slots = mChunks[segment / kChunkSlots].load(std::memory_order_acquire);
        return slots[segment % kChunkSlots];
    }

    // Moves the writer's cursor into the segment that holds element mSize,
    // allocating it (and its chunk of the directory) when the writer first
    // reaches it.
    void StartSegment() {
        const Where where = Locate(mSize);
        if (where.segment >= kChunks * kChunkSlots) AnalyzerHelpers::Assert("result storage exhausted");
        std::atomic<std::atomic<T*>*>& chunk = mChunks[where.segment / kChunkSlots];
        if (chunk.load(std::memory_order_relaxed) == nullptr) {
            auto* slots = new std::atomic<T*>[kChunkSlots];
            for (U64 i = 0; i < kChunkSlots; ++i)
                slots[i].store(nullptr, std::memory_order_relaxed);
            chunk.store(slots, std::memory_order_release);
        }
        std::atomic<T*>& slot = Slot(where.segment);
        T* segment = slot.load(std::memory_order_relaxed);
        if (segment == nullptr) {
            segment = static_cast<T*>(TakeSpareSegment(SegmentBytes(where.segment)));
            if (segment == nullptr) segment = static_cast<T*>(::operator new(SegmentBytes(where.segment)));
            slot.store(segment, std::memory_order_release);
            mSegmentCount = where.segment + 1;
        }
        mCursor = segment + where.offset;
        mLimit = segment + SegmentSize(where.segment);
    }

    mutable std::array<std::atomic<std::atomic<T*>*>, kChunks> mChunks;
    U64 mSize = 0;
    U64 mSegmentCount = 0; // segments allocated
    U64 mFreed = 0;        // segments freed, all at the front
    // Where the writer appends next, and the end of its segment.
    T* mCursor = nullptr;
    T* mLimit = nullptr;
};

} // namespace sdkhost
