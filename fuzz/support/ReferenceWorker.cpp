/*
 * Decodes SPI words from a capture by walking each line's transitions edge by edge. Run loops over
 * ReadWord, which goes through EndPacket to the next activation when the enable line changes
 * before the word is done. The Line cursors only move forward, so Crossing looks ahead before a
 * clock edge is consumed. The endless loop stops when a cursor runs out and throws EndOfData,
 * which leaves a partly read word out.
 */
#include "support/ReferenceWorker.h"

#include <algorithm>

namespace fuzzsupport {

namespace {

constexpr U64 kNoPacket = ~U64{0};

struct EndOfData {};

// One line, forward only, every question answered by looking at the list.
class Line {
  public:
    Line(const sdkhost::CaptureLine& line, U64 count) : mLine(line), mCount(count) {}

    U64 Sample() const { return mSample; }
    // mNext counts the transitions already passed, so after an odd number of them the level is the
    // opposite of the initial one.
    BitState Level() const { return mNext % 2 == 1 ? Invert(mLine.initial) : mLine.initial; }
    void NextEdge() {
        if (mNext >= mLine.transitions.size()) throw EndOfData{};
        mSample = mLine.transitions[mNext++];
    }
    void MoveTo(U64 sample) {
        if (sample >= mCount) throw EndOfData{};
        if (sample <= mSample) return;
        mSample = sample;
        while (mNext < mLine.transitions.size() && mLine.transitions[mNext] <= sample)
            ++mNext;
    }
    U64 SampleOfNextEdge() const {
        // With no edge left, the answer is no lower than the capture's length, so an enable change
        // still to come counts as the earlier one.
        return mNext < mLine.transitions.size() ? mLine.transitions[mNext] : std::max(mCount, mSample + 1);
    }
    bool ChangesBy(U64 sample) const {
        return mNext < mLine.transitions.size() && mLine.transitions[mNext] <= sample;
    }

  private:
    const sdkhost::CaptureLine& mLine;
    U64 mCount;
    U64 mSample = 0;
    std::size_t mNext = 0;
};

class Worker {
  public:
    Worker(const sdkhost::Capture& capture, const ReferenceSettings& s) : mS(s) {
        for (const sdkhost::CaptureLine& line : capture.lines)
            mLines.emplace_back(line, capture.sampleCount);
    }

    ReferenceRun Run() {
        try {
            CommitPacket();
            StartPacket();
            for (;;)
                ReadWord();
        } catch (const EndOfData&) {
        }
        return mRun;
    }

  private:
    Line& Clock() { return mLines[static_cast<std::size_t>(mS.clock)]; }
    Line* Of(int line) { return line < 0 ? nullptr : &mLines[static_cast<std::size_t>(line)]; }

    // Numbers the frames added since the last commit. Frames still open when the data ends keep
    // kNoPacket.
    void CommitPacket() {
        if (mOpenFrom == mRun.frames.size()) return; // no frames: no packet
        for (std::size_t f = mOpenFrom; f < mRun.frames.size(); ++f)
            mRun.frames[f].packet = mPackets;
        ++mPackets;
        mOpenFrom = mRun.frames.size();
    }

    void AddFrame(U64 start, U64 end, U64 mosi, U64 miso, U8 flags) {
        mRun.frames.push_back({start, end, mosi, miso, flags, kNoPacket});
    }

    // Looks ahead without moving either line. An enable change on the same sample as the next
    // clock edge counts as a crossing, so that edge is not read into the word.
    bool Crossing() {
        Line* enable = Of(mS.enable);
        return enable != nullptr && enable->ChangesBy(Clock().SampleOfNextEdge());
    }

    // Skip to the next activation, check the idle clock until it holds.
    void StartPacket() {
        Line* enable = Of(mS.enable);
        if (enable == nullptr) {
            mPosition = Clock().Sample();
        } else {
            // An activation that is already under way, or whose words were just read, is passed to
            // its end first, so that the edge after it is an activation.
            if (enable->Level() == mS.enableActive) enable->NextEdge();
            enable->NextEdge();
            mPosition = enable->Sample();
            Clock().MoveTo(mPosition);
        }
        mStartOfPacket = true;
        while (!IdleClock()) {
        }
    }

    // False makes StartPacket check again. On a wrong idle level, one clock edge is skipped if
    // there is no enable line; otherwise the whole activation becomes a 0x81 frame and the next
    // one is tried. The next CommitPacket numbers that frame together with the words after it.
    bool IdleClock() {
        if (Clock().Level() == mS.cpol) return true;
        Line* enable = Of(mS.enable);
        if (enable == nullptr) {
            Clock().NextEdge();
            mPosition = Clock().Sample();
            return true;
        }
        const U64 start = mPosition;
        enable->NextEdge();
        mPosition = enable->Sample();
        AddFrame(start, mPosition, 0, 0, 0x81);
        enable->NextEdge();
        mPosition = enable->Sample();
        Clock().MoveTo(mPosition);
        return false;
    }

    void EndPacket() {
        CommitPacket();
        StartPacket();
    }

    void Sample(U64& mosi, U64& miso, U32 i) {
        mPosition = Clock().Sample();
        auto take = [&](int line, U64& word) {
            Line* data = Of(line);
            if (data == nullptr) return;
            data->MoveTo(mPosition);
            const U64 bit = data->Level() == BIT_HIGH ? 1 : 0;
            // With 8 bits, the first one read (i = 0) lands in bit 0 when lsbFirst is set,
            // otherwise in bit 7.
            if (mS.lsbFirst)
                word |= bit << i;
            else
                word |= bit << (mS.bits - 1 - i);
        };
        take(mS.mosi, mosi);
        take(mS.miso, miso);
        mMarkers.push_back(mPosition);
    }

    void ReadWord() {
        U64 mosi = 0, miso = 0, first = 0;
        bool endOfPacket = false;
        mMarkers.clear();
        for (U32 i = 0; i < mS.bits; ++i) {
            if (Crossing()) return EndPacket();
            Clock().NextEdge();
            if (i == 0) first = Clock().Sample();
            if (mS.leadingEdge) Sample(mosi, miso, i);
            if (i + 1 == mS.bits && mS.leadingEdge) {
                // The word already has all its bits here. If enable changes before the trailing
                // edge, that edge stays unread and the frame ends at the leading one.
                if (Crossing())
                    endOfPacket = true;
                else
                    Clock().NextEdge();
                break;
            }
            if (Crossing()) return EndPacket();
            Clock().NextEdge();
            if (!mS.leadingEdge) Sample(mosi, miso, i);
        }
        // Copied only now, so that a word cut short leaves no markers.
        mRun.clockMarkers.insert(mRun.clockMarkers.end(), mMarkers.begin(), mMarkers.end());
        U8 flags = 0;
        if (mStartOfPacket) {
            flags = 0x02;
            mStartOfPacket = false;
        }
        if (Crossing()) {
            flags |= 0x04;
            mStartOfPacket = true;
        }
        AddFrame(first, Clock().Sample(), mosi, miso, flags);
        if (endOfPacket) EndPacket();
    }

    ReferenceSettings mS;
    std::vector<Line> mLines;
    ReferenceRun mRun;
    std::vector<U64> mMarkers;
    std::size_t mOpenFrom = 0;
    U64 mPackets = 0;
    U64 mPosition = 0;
    bool mStartOfPacket = true;
};

} // namespace

ReferenceRun RunReferenceWorker(const sdkhost::Capture& capture, const ReferenceSettings& settings) {
    return Worker(capture, settings).Run();
}

} // namespace fuzzsupport
