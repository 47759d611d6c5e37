// An append-only array whose elements never move: one writer appends, any
// number of readers read elements below a count the writer published.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <type_traits>

#include "AnalyzerHelpers.h"
#include "SdkTypes.h"

namespace sdkhost {

// Segment k holds kFirst << k elements, so a fixed directory of 48 segment
// pointers covers more elements than any capture can produce, and finding an
// element is a bit scan rather than a search. Segments are allocated by the
// writer and published through their directory slot; a reader that got an
// index from an acquire load of the published count also sees the segment.
template <class T> class SegmentedArray {
    // Segments are raw storage, filled element by element as they are
    // appended: a large segment costs address space, not memory, until used.
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "elements are copied into raw storage and never destroyed");

  public:
    SegmentedArray() {
        for (auto& slot : mSegments)
            slot.store(nullptr, std::memory_order_relaxed);
    }
    ~SegmentedArray() {
        for (auto& slot : mSegments)
            ::operator delete(slot.load(std::memory_order_relaxed));
    }
    SegmentedArray(const SegmentedArray&) = delete;
    SegmentedArray& operator=(const SegmentedArray&) = delete;

    // Writer only. Returns the index of the new element.
    U64 Append(const T& value) {
        if (mCursor == mLimit) StartSegment();
        new (mCursor++) T(value);
        return mSize++;
    }

    // Writer only: elements appended so far, published or not.
    U64 WriterSize() const { return mSize; }

    // Writer and readers alike; index must be below a published count.
    const T& At(U64 index) const {
        const Where where = Locate(index);
        return mSegments[where.segment].load(std::memory_order_acquire)[where.offset];
    }
    // Writer only: an element not yet published may still change.
    T& WriterAt(U64 index) {
        const Where where = Locate(index);
        return mSegments[where.segment].load(std::memory_order_relaxed)[where.offset];
    }

  private:
    static constexpr unsigned kFirstBits = 10;
    static constexpr U64 kFirst = U64{1} << kFirstBits;
    static constexpr unsigned kSegments = 48;

    struct Where {
        unsigned segment;
        U64 offset;
    };
    static Where Locate(U64 index) {
        const U64 biased = index + kFirst; // never 0, and never overflows for reachable sizes
        const unsigned top = 63u - static_cast<unsigned>(__builtin_clzll(biased));
        const unsigned segment = top - kFirstBits;
        return Where{segment, biased - (U64{1} << top)};
    }

    // Moves the writer's cursor into the segment that holds element mSize,
    // allocating it when the writer first reaches it.
    void StartSegment() {
        const Where where = Locate(mSize);
        if (where.segment >= kSegments) AnalyzerHelpers::Assert("result storage exhausted");
        T* segment = mSegments[where.segment].load(std::memory_order_relaxed);
        if (segment == nullptr) {
            segment = static_cast<T*>(::operator new(sizeof(T) * (kFirst << where.segment)));
            mSegments[where.segment].store(segment, std::memory_order_release);
        }
        mCursor = segment + where.offset;
        mLimit = segment + (kFirst << where.segment);
    }

    std::array<std::atomic<T*>, kSegments> mSegments;
    U64 mSize = 0;
    // Where the writer appends next, and the end of its segment.
    T* mCursor = nullptr;
    T* mLimit = nullptr;
};

} // namespace sdkhost
