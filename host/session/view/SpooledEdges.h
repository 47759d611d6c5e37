// A line's transitions kept in a file of TMPDIR instead of memory, for the
// served view of a capture of any length: blocks of a few hundred
// transitions, each a run of LEB128 differences, with only each block's
// first sample and place in the file held in memory (a few hundredths of a
// byte a transition). A block is read back when a window asks for it, and
// the last few read are kept.
#pragma once

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <AnalyzerResults.h>
#include <SdkTypes.h>
#include <host/Capture.h>
#include <host/ResultsStore.h>
#include <host/TransitionList.h>

namespace vornak::view {

class SpooledEdges {
  public:
    // An empty list, its file made nameless in TMPDIR (refused as a write
    // failure where none can be made).
    SpooledEdges();
    ~SpooledEdges();
    SpooledEdges(const SpooledEdges&) = delete;
    SpooledEdges& operator=(const SpooledEdges&) = delete;

    // Writer: samples above every one held; Finish before the first read.
    void Append(U64 sample);
    // The entries of `list` from index `from` on.
    void Append(const sdkhost::TransitionList& list, U64 from = 0);
    void Finish();

    U64 size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    U64 back() const { return mLast; }
    // Any thread, once finished.
    U64 operator[](U64 index) const;
    // The index of the first sample at or above `sample`.
    U64 LowerBound(U64 sample) const;
    // Every sample in order, read through the file once, in large pieces.
    template <typename F> void ForEach(F&& each) const { ForEachIn(0, Blocks(), each); }
    // The same for blocks [first, end): a part of the list, read on a
    // thread of its own. Block b begins at index b * kBlockEntries: a read
    // of one costs a small pread, a lookup decodes at most that many.
    static constexpr U32 kBlockEntries = 512;
    std::size_t Blocks() const { return mFirsts.size(); }
    template <typename F> void ForEachIn(std::size_t first, std::size_t end, F&& each) const {
        std::vector<unsigned char> piece;
        std::vector<U64> entries;
        for (std::size_t block = first; block < end;) {
            const std::size_t from = block, last = std::min(end, PieceEnd(block));
            ReadBytes(mOffsets[from], mOffsets[last], piece);
            for (; block < last; ++block) {
                Decode(block, piece.data() + (mOffsets[block] - mOffsets[from]), entries);
                for (U64 sample : entries)
                    each(sample);
            }
        }
    }

  private:
    // The blocks from `block` to the one returned make a piece of about a
    // MiB of the file.
    std::size_t PieceEnd(std::size_t block) const;
    void ReadBytes(U64 begin, U64 end, std::vector<unsigned char>& out) const;
    void Decode(std::size_t block, const unsigned char* bytes, std::vector<U64>& out) const;
    std::shared_ptr<const std::vector<U64>> Cached(std::size_t block) const;
    void Flush();

    int mFd = -1;
    U64 mSize = 0;
    U64 mLast = 0;
    U64 mWritten = 0;                      // bytes in the file
    std::unique_ptr<unsigned char[]> mOut; // not yet written: mLength bytes
    std::size_t mLength = 0;
    U32 mInBlock = 0;          // entries of the block being written
    std::vector<U64> mFirsts;  // per block: its first sample
    std::vector<U64> mOffsets; // per block: where it starts in the file; one more at the end
    mutable std::mutex mMutex;
    mutable std::list<std::pair<std::size_t, std::shared_ptr<const std::vector<U64>>>> mKept;
};

// The transitions of some of a capture's lines, spooled as the capture is
// read: from the feed's tap while it is being read (the worker may then free
// what it has passed), else from the lines as they are.
class LaneSpool {
  public:
    LaneSpool(sdkhost::Capture& capture, const std::vector<std::size_t>& lines);
    // A capture read whole: the lines as they are, finished.
    LaneSpool(const sdkhost::Capture& capture, const std::vector<std::size_t>& lines);
    ~LaneSpool();
    LaneSpool(const LaneSpool&) = delete;
    LaneSpool& operator=(const LaneSpool&) = delete;
    // Once the capture is read whole: every spool finished.
    void Finish();
    // The line's spool; null for a line not spooled.
    const SpooledEdges* Line(std::size_t line) const;

  private:
    sdkhost::Capture* mTapped = nullptr; // the capture whose feed hands over to it
    std::size_t mTap = 0;
    std::vector<std::unique_ptr<SpooledEdges>> mLines; // by capture line
};

bool IsErrorMarker(AnalyzerResults::MarkerType type);

// One channel's markers, spooled while they come in sample order (their
// types as runs), kept whole and sorted should they ever come out of order;
// the error markers apart, for views too wide for arrows.
struct SpooledMarkers {
    explicit SpooledMarkers(const Channel& c) : channel(c) {}
    Channel channel;
    bool inOrder = true;
    SpooledEdges samples;
    std::vector<std::pair<U64, AnalyzerResults::MarkerType>> types; // (first index, type)
    std::vector<sdkhost::MarkerRecord> all;                         // once out of order
    std::vector<sdkhost::MarkerRecord> errors;
    // Once finished, in sample order.
    U64 Count() const;
    sdkhost::MarkerRecord At(U64 index) const;
};

// The markers of a run as the results store hands them over
// (ResultsStore::SendMarkersTo), by channel in the order each first came.
class MarkerSpool {
  public:
    void Add(U64 sample, AnalyzerResults::MarkerType type, const Channel& channel);
    void Finish();
    const std::vector<std::unique_ptr<SpooledMarkers>>& Channels() const { return mChannels; }

  private:
    std::vector<std::unique_ptr<SpooledMarkers>> mChannels;
    SpooledMarkers* mLast = nullptr;
};

} // namespace vornak::view
