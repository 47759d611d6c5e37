#include "bench/gen/Traffic.h"

namespace gen {

namespace {

enum class Access { Command, SingleWrite, SingleRead, ContinuousWrite, ContinuousRead, Transmit };

// What a driver of this chip sends, and how often: set-up writes, status
// polls, FIFO traffic, and the transmit sequence that puts a reset, a
// transmit command and the TX length and FIFO bytes into one window.
struct Pattern {
    Access access;
    U8 code; // command code or register address
    U32 minBytes;
    U32 maxBytes;
    U32 weight;
};

constexpr Pattern kPatterns[] = {
    {Access::Command, 0x03, 0, 0, 1},          // Software Initialization
    {Access::Command, 0x00, 0, 0, 2},          // Idle
    {Access::Command, 0x0F, 0, 0, 6},          // Reset FIFO
    {Access::Command, 0x17, 0, 0, 3},          // Enable Receiver
    {Access::Command, 0x1A, 0, 0, 1},          // Receiver Gain Adjust
    {Access::SingleWrite, 0x00, 1, 1, 4},      // Chip Status Control
    {Access::SingleWrite, 0x01, 1, 1, 4},      // ISO Control
    {Access::SingleWrite, 0x09, 1, 1, 2},      // Modulator and SYS_CLK control
    {Access::SingleWrite, 0x0B, 1, 1, 2},      // Regulator and I/O control
    {Access::SingleWrite, 0x14, 1, 1, 2},      // FIFO IRQ levels
    {Access::SingleRead, 0x00, 1, 1, 3},       // Chip Status Control read back
    {Access::SingleRead, 0x1C, 1, 1, 8},       // FIFO status
    {Access::SingleRead, 0x0F, 1, 1, 2},       // RSSI levels
    {Access::ContinuousRead, 0x0C, 2, 2, 12},  // IRQ status with the mask register
    {Access::ContinuousRead, 0x1F, 1, 24, 8},  // FIFO content
    {Access::ContinuousWrite, 0x02, 2, 6, 2},  // a row of protocol set-up registers
    {Access::ContinuousWrite, 0x1D, 3, 18, 3}, // TX length bytes, then the FIFO
    {Access::Transmit, 0x11, 2, 16, 5},        // Reset FIFO, transmit with CRC, length and data
};

constexpr U8 kCommandBit = 0x80;
constexpr U8 kReadBit = 0x40;
constexpr U8 kContinuousBit = 0x20;
constexpr U8 kResetFifo = 0x0F;
constexpr U8 kTxLengthByte1 = 0x1D;

void Push(SpiPacket& packet, U8 mosi, U8 miso) {
    packet.mosi.push_back(mosi);
    packet.miso.push_back(miso);
}

} // namespace

void Trf7970aTraffic::Next(SpiPacket& packet) {
    if (mTotalWeight == 0)
        for (const Pattern& p : kPatterns)
            mTotalWeight += p.weight;
    U64 pick = mRandom.Next() % mTotalWeight;
    const Pattern* chosen = &kPatterns[0];
    for (const Pattern& p : kPatterns) {
        if (pick < p.weight) {
            chosen = &p;
            break;
        }
        pick -= p.weight;
    }
    packet.mosi.clear();
    packet.miso.clear();
    const U32 bytes = static_cast<U32>(mRandom.Between(chosen->minBytes, chosen->maxBytes));
    auto randomByte = [this] { return static_cast<U8>(mRandom.Next()); };
    switch (chosen->access) {
    case Access::Command:
        Push(packet, static_cast<U8>(kCommandBit | chosen->code), 0);
        break;
    case Access::SingleWrite:
        Push(packet, chosen->code, 0);
        Push(packet, randomByte(), 0);
        break;
    case Access::SingleRead:
        Push(packet, static_cast<U8>(kReadBit | chosen->code), 0);
        Push(packet, 0, randomByte());
        break;
    case Access::ContinuousWrite:
        Push(packet, static_cast<U8>(kContinuousBit | chosen->code), 0);
        for (U32 i = 0; i < bytes; ++i)
            Push(packet, randomByte(), 0);
        break;
    case Access::ContinuousRead:
        Push(packet, static_cast<U8>(kReadBit | kContinuousBit | chosen->code), 0);
        for (U32 i = 0; i < bytes; ++i)
            Push(packet, 0, randomByte());
        break;
    case Access::Transmit:
        Push(packet, static_cast<U8>(kCommandBit | kResetFifo), 0);
        Push(packet, static_cast<U8>(kCommandBit | chosen->code), 0);
        Push(packet, static_cast<U8>(kContinuousBit | kTxLengthByte1), 0);
        Push(packet, static_cast<U8>(bytes >> 4), 0);
        Push(packet, static_cast<U8>((bytes & 0x0F) << 4), 0);
        for (U32 i = 0; i < bytes; ++i)
            Push(packet, randomByte(), 0);
        break;
    }
}

} // namespace gen
