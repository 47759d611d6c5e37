/*
 * Lays down frames at made-up sample positions and commits them. The word and error calls share
 * mNextSample, which moves on by 10 for each frame, so frames keep the order of the calls.
 */
#include "support/FrameLog.h"

#include "framing/FrameFlags.h"

namespace testsupport {

void FrameLog::AddPacket(const std::vector<Word>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        U8 flags = 0;
        if (i == 0) flags |= FRAME_FLAG_PACKET_FIRST;
        if (i + 1 == words.size()) flags |= FRAME_FLAG_PACKET_LAST;
        AddWord(words[i], flags);
    }
    // Frames added singly before this call and not yet closed into a packet end up in this one
    // too.
    CommitPacketAndStartNewPacket();
    CommitResults();
}

void FrameLog::AddWord(Word word, U8 flags) {
    Frame frame;
    frame.mStartingSampleInclusive = mNextSample;
    // Both ends are inclusive: a word starting at 0 covers samples 0 to 7.
    frame.mEndingSampleInclusive = mNextSample + 7;
    mNextSample += 10;
    frame.mData1 = word.mosi;
    frame.mData2 = word.miso;
    frame.mFlags = flags;
    AddFrame(frame);
    CommitResults();
}

void FrameLog::AddErrorFrame() {
    Frame frame;
    frame.mStartingSampleInclusive = mNextSample;
    frame.mEndingSampleInclusive = mNextSample + 1;
    mNextSample += 10;
    frame.mFlags = FRAME_FLAG_ERROR | FRAME_FLAG_DISPLAY_AS_ERROR;
    AddFrame(frame);
    CommitResults();
}

} // namespace testsupport
