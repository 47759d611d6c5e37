#include "SpareSegments.h"

#include <array>
#include <mutex>
#include <new>

namespace sdkhost {

namespace {

// Enough for the segments of a few parts in flight and the run's own
// capped segment, little beside the memory the run holds anyway.
constexpr std::size_t kMostBytes = std::size_t{16} << 20;
constexpr std::size_t kMostSegments = 64;

class Spares {
  public:
    void* Take(std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (std::size_t i = mCount; i-- > 0;)
            if (mKept[i].bytes == bytes) {
                void* segment = mKept[i].segment;
                mKept[i] = mKept[--mCount];
                mBytes -= bytes;
                return segment;
            }
        return nullptr;
    }
    bool Keep(void* segment, std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mCount == kMostSegments || mBytes + bytes > kMostBytes) return false;
        mKept[mCount++] = Kept{segment, bytes};
        mBytes += bytes;
        return true;
    }

  private:
    struct Kept {
        void* segment;
        std::size_t bytes;
    };
    std::mutex mMutex;
    std::array<Kept, kMostSegments> mKept{};
    std::size_t mCount = 0;
    std::size_t mBytes = 0;
};

// Never destroyed: a store let go while the process exits still finds it.
Spares& TheSpares() {
    static Spares* const spares = new Spares;
    return *spares;
}

} // namespace

void* TakeSpareSegment(std::size_t bytes) { return TheSpares().Take(bytes); }

void GiveSpareSegment(void* segment, std::size_t bytes) {
    if (segment == nullptr) return;
    if (!TheSpares().Keep(segment, bytes)) ::operator delete(segment);
}

} // namespace sdkhost
