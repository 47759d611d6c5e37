/*
 * Builds a TRF7970A conversation as a list of SPI windows. The command, write, read and transmit
 * calls assemble bytes and end in Window, which appends one entry; Pause only adds up time, which
 * the next window takes and clears. Calls therefore belong in bus order, with a pause ahead of the
 * window it delays. The interrupt mask last set is remembered because Irq answers with it.
 */
#include "sessions/Script.h"

namespace sessions {

namespace {

constexpr U8 kCommand = 0x80, kRead = 0x40, kContinuous = 0x20;
constexpr U8 kIdle = 0x00, kSoftwareInit = 0x03, kResetFifo = 0x0F;
constexpr U8 kTransmitWithoutCrc = 0x10, kTransmitWithCrc = 0x11;
constexpr U8 kIrqStatus = 0x0C, kCollisionAndMask = 0x0D, kFifoStatus = 0x1C, kTxLength1 = 0x1D, kFifo = 0x1F;

// The usual gaps of a driver: between accesses, from a transmit to its
// TX-end interrupt, and on to the answer.
constexpr double kAccessGapUs = 5;
constexpr double kTxEndUs = 300;
constexpr double kAnswerUs = 600;
constexpr double kSettleUs = 1000;

} // namespace

Script& Script::Pause(double us) {
    mPause += us;
    return *this;
}

Script& Script::Window(Bytes mosi, Bytes miso) {
    // Pads or cuts MISO to MOSI's length; this has to precede the move of mosi on the next line.
    miso.resize(mosi.size(), 0);
    mWindows.push_back({std::move(mosi), std::move(miso), mPause + kAccessGapUs, 0});
    mPause = 0;
    return *this;
}

Script& Script::ExtraClocks(unsigned pulses) {
    if (!mWindows.empty()) mWindows.back().extraClocks = pulses;
    return *this;
}

Script& Script::Command(U8 code) {
    if (code == kSoftwareInit) mMask = kMaskAfterInit;
    return Window({static_cast<U8>(kCommand | code)});
}

Script& Script::Write(U8 reg, const Bytes& values) {
    if (reg == kCollisionAndMask && values.size() == 1) mMask = values[0];
    Bytes mosi{static_cast<U8>(values.size() > 1 ? reg | kContinuous : reg)};
    mosi.insert(mosi.end(), values.begin(), values.end());
    return Window(std::move(mosi));
}

Script& Script::Read(U8 reg, const Bytes& answer) {
    // Two answer bytes from 0x0C give 0x0C | 0x40 | 0x20 = 0x6C; a single one gives 0x4C.
    Bytes mosi{static_cast<U8>(reg | kRead | (answer.size() > 1 ? kContinuous : 0))};
    mosi.resize(answer.size() + 1, 0);
    // The first MISO byte is clocked out under the address byte, so the answer starts at the
    // second.
    Bytes miso{0};
    miso.insert(miso.end(), answer.begin(), answer.end());
    return Window(std::move(mosi), std::move(miso));
}

Script& Script::Irq(U8 status) { return Read(kIrqStatus, {status, mMask}); }
Script& Script::IrqSingle(U8 status) { return Read(kIrqStatus, {status}); }

Script& Script::Init() {
    Command(kSoftwareInit);
    Command(kIdle);
    Pause(kSettleUs);
    Command(kResetFifo);
    Write(0x09, {0x01});
    Write(0x0B, {0x01});
    return Write(0x18, {0x00});
}

std::pair<U8, U8> Script::Length(std::size_t bytes, unsigned lastBits) {
    const bool broken = lastBits != 8 && bytes > 0;
    // Only whole bytes are counted, in 12 bits. 3 full bytes give 0x00 0x30; 3 bytes with 4 bits
    // in the last give 2 whole ones and 0x20 | 4 << 1 | 1 = 0x29.
    const std::size_t complete = broken ? bytes - 1 : bytes;
    const U8 low = static_cast<U8>(((complete & 0x0F) << 4) | (broken ? ((lastBits & 0x07) << 1) | 1 : 0));
    return {static_cast<U8>((complete >> 4) & 0xFF), low};
}

Script& Script::Transmit(const Bytes& frame, bool crc, unsigned lastBits) {
    const auto [high, low] = Length(frame.size(), lastBits);
    Bytes mosi{static_cast<U8>(kCommand | kResetFifo),
               static_cast<U8>(kCommand | (crc ? kTransmitWithCrc : kTransmitWithoutCrc)),
               static_cast<U8>(kTxLength1 | kContinuous), high, low};
    mosi.insert(mosi.end(), frame.begin(), frame.end());
    return Window(std::move(mosi));
}

Script& Script::Answer(const Bytes& bytes, U8 irq) {
    Pause(kTxEndUs).Irq(0x80);
    Command(kResetFifo);
    Pause(kAnswerUs).Irq(irq);
    Read(kFifoStatus, {static_cast<U8>(bytes.size())});
    // An empty answer would still make Read append a window holding just the address byte.
    if (!bytes.empty()) Read(kFifo, bytes);
    return Command(kResetFifo);
}

Script& Script::NoAnswer() {
    Pause(kTxEndUs).Irq(0x80);
    Command(kResetFifo);
    return Pause(kAnswerUs).Irq(0x01);
}

} // namespace sessions
