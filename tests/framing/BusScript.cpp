/*
 * Turns a sequence of calls into a capture by moving a clock of samples forward and noting the
 * sample at which a line changes level. Select, Deselect, ClockEdge and Word change levels at the
 * current sample, and Wait alone moves time, so the order of calls is the waveform. Build copies
 * the state and can be called at any point.
 */
#include "BusScript.h"

namespace framingtest {

BusScript::BusScript(BusMode mode, U64 start) : mMode(mode), mNow(start) {
    const BitState enable = mode.startSelected ? mode.enableActive : Invert(mode.enableActive);
    const BitState clock = mode.clockStartsAway ? Invert(mode.cpol) : mode.cpol;
    const BitState initial[4] = {BIT_LOW, BIT_LOW, clock, enable};
    for (int i = 0; i < 4; ++i)
        mInitial[i] = mLevel[i] = initial[i];
}

void BusScript::Drive(Line line, BitState level) {
    // Transitions carry no level, each one is a toggle from the initial level. Recording a change
    // to the level already held would invert the rest of the line.
    if (mLevel[line] == level) return;
    mLevel[line] = level;
    mTransitions[line].push_back(mNow);
}

BusScript& BusScript::Wait(U64 samples) {
    mNow += samples;
    return *this;
}

BusScript& BusScript::Select() {
    Drive(kEnable, mMode.enableActive);
    return *this;
}

BusScript& BusScript::Deselect() {
    Drive(kEnable, Invert(mMode.enableActive));
    return *this;
}

BusScript& BusScript::ClockEdge() {
    Drive(kClock, Invert(Level(kClock)));
    return *this;
}

BitState BusScript::BitOf(U64 word, unsigned bits, unsigned index) const {
    // Index 0 is the first bit sent: in an 8-bit word it is bit 7, or bit 0 with lsbFirst.
    const unsigned bit = mMode.lsbFirst ? index : bits - 1 - index;
    return ((word >> bit) & 1u) != 0 ? BIT_HIGH : BIT_LOW;
}

std::vector<U64> BusScript::Word(U64 mosi, U64 miso, unsigned bits, unsigned edges) {
    std::vector<U64> leading;
    unsigned done = 0;
    // A full bit takes 5 + 10 + 5 = 20 samples. With `edges` 3 the second bit stops at its leading
    // edge: two samples are returned and the clock stays away from its idle level.
    for (unsigned i = 0; i < bits && done < edges; ++i) {
        Drive(kMosi, BitOf(mosi, bits, i));
        Drive(kMiso, BitOf(miso, bits, i));
        Wait(kEdgeOffset);
        leading.push_back(mNow);
        ClockEdge();
        if (++done == edges) break;
        Wait(kHalfBit);
        ClockEdge();
        ++done;
        Wait(kBitSamples - kEdgeOffset - kHalfBit);
    }
    return leading;
}

BusScript& BusScript::Packet(const std::vector<U64>& mosi, unsigned bits) {
    Wait(30).Select().Wait(10);
    for (U64 word : mosi)
        Word(word, ~word, bits);
    return Wait(10).Deselect();
}

std::shared_ptr<sdkhost::Capture> BusScript::Build(U64 tail) const {
    auto capture = std::make_shared<sdkhost::Capture>();
    capture->format = "simulation";
    capture->source = "bus script";
    capture->sampleRate = 1000000;
    capture->sampleCount = mNow + tail;
    const char* names[4] = {"MOSI", "MISO", "CLK", "CS"};
    for (int i = 0; i < 4; ++i) {
        sdkhost::CaptureLine line;
        line.name = names[i];
        line.initial = mInitial[i];
        line.transitions = mTransitions[i];
        capture->lines.push_back(std::move(line));
    }
    return capture;
}

} // namespace framingtest
