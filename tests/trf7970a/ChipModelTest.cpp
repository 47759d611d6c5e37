// The chip's state as the model follows it, transaction by transaction.
#include <gtest/gtest.h>

#include "trf7970a/ChipModel.h"

namespace {

using trf::Transaction;
using trf::TransactionKind;

Transaction Command(S32 code) {
    Transaction t;
    t.kind = TransactionKind::Command;
    t.code = code;
    return t;
}

// Builds a register access as the decoder would hand it over, giving each value the register it
// belongs to, since the model is fed here without a bus.
Transaction Access(TransactionKind kind, S32 first, std::vector<U32> values) {
    Transaction t;
    t.kind = kind;
    t.code = first;
    const bool continuous =
        kind == TransactionKind::ReadContinuous || kind == TransactionKind::WriteContinuous;
    S32 reg = first;
    for (U32 value : values) {
        trf::DataByte byte;
        byte.reg = reg;
        byte.value = value;
        t.data.push_back(byte);
        // A continuous access counts up one register per value: three values from 0x09 land in
        // 0x09, 0x0A and 0x0B. At 0x1F it stays, so all further bytes go to the FIFO, and it stays
        // at 0x17 too.
        if (continuous && reg < 0x1F && reg != 0x17) ++reg;
    }
    return t;
}

// Collects the frames of all transactions applied so far in one list. A frame still open at the
// end needs a call to the chip's Finish.
struct Model {
    trf::ChipModel chip;
    std::vector<trf::RfFrame> frames;
    Model& Apply(const Transaction& t) {
        chip.Apply(t, frames);
        return *this;
    }
};

TEST(ChipModel, RegistersFollowWritesAndReadsAndInitializationForgetsThem) {
    Model m;
    // A register nobody has accessed has no value, which is not the same as holding 0.
    EXPECT_FALSE(m.chip.Register(0x00));
    m.Apply(Access(TransactionKind::Write, 0x00, {0x21}));
    m.Apply(Access(TransactionKind::ReadContinuous, 0x09, {0x31, 0x00, 0x87}));
    EXPECT_EQ(m.chip.Register(0x00), U8{0x21});
    EXPECT_EQ(m.chip.Register(0x0B), U8{0x87});
    m.Apply(Command(0x03));
    EXPECT_FALSE(m.chip.Register(0x00));
    // No transaction here touched 0x0C, so its value can only come from the initialization
    // command.
    EXPECT_EQ(m.chip.Register(0x0C), U8{0x00}); // cleared, so known
    EXPECT_FALSE(m.chip.Mode().known);
}

TEST(ChipModel, TheFifoFillsDrainsAndIsCounted) {
    Model m;
    m.Apply(Access(TransactionKind::WriteContinuous, 0x1F, {1, 2, 3}));
    EXPECT_EQ(m.chip.FifoCount(), 3u);
    // Reading takes a byte out, so 3 becomes 2.
    m.Apply(Access(TransactionKind::Read, 0x1F, {1}));
    EXPECT_EQ(m.chip.FifoCount(), 2u);
    // The chip's own count replaces the one the model kept: the low seven bits of 0x8A are 10,
    // whatever was left before.
    m.Apply(Access(TransactionKind::Read, 0x1C, {0x8A})); // overflow bit, 10 bytes
    EXPECT_EQ(m.chip.FifoCount(), 10u);
    m.Apply(Command(0x0F));
    EXPECT_EQ(m.chip.FifoCount(), 0u);
}

TEST(ChipModel, TxLengthInCompleteBytesAndBrokenBits) {
    struct Case {
        U32 byte1, byte2, complete;
        std::optional<unsigned> bits;
    };
    // Complete bytes are byte1 * 16 plus the high nibble of byte2: 0x12 and 0x35 give 0x123. The
    // low nibble 5 is binary 0101, so bit 0 marks a broken byte and bits 3-1 give its 2 bits. In
    // 0x30 bit 0 is clear, so there is no bit count at all.
    const Case cases[] = {{0x00, 0x30, 3, std::nullopt}, {0x00, 0x0F, 0, 7u}, {0x12, 0x35, 0x123, 2u}};
    for (const Case& c : cases) {
        Model m;
        m.Apply(Access(TransactionKind::WriteContinuous, 0x1D, {c.byte1, c.byte2}));
        EXPECT_EQ(m.chip.TxCompleteBytes(), c.complete);
        EXPECT_EQ(m.chip.TxBrokenBits(), c.bits);
    }
}

// In NFC and card emulation (bit 5) bits 4-0 say the role and the
// technology: the chip is the tag unless it is the initiator.
TEST(ChipModel, TheProtocolAndRoleComeFromIsoControl) {
    constexpr auto Reader = rf::Role::Reader;
    constexpr auto Tag = rf::Role::Tag;
    struct Case {
        U32 value;
        rf::Protocol protocol;
        rf::Role role;
        bool nfc, chipCrc;
        // Null where the text is not checked.
        const char* detail;
    };
    // Bit 7 turns off the chip's RX CRC check, as in 0x88 and 0xA4. With bit 5 set, bit 4 makes
    // the chip the initiator: 0x21 is a target and 0x31 an initiator at the same speed. 0x10 names
    // no protocol, yet the mode counts as known because the register was seen.
    const Case cases[] = {
        {0x02, rf::Protocol::Iso15693, Reader, false, true,
         "ISO15693 high bit rate, 26.48 kbps, one subcarrier, 1 out of 4"},
        {0x07, rf::Protocol::Iso15693, Reader, false, true, nullptr},
        {0x88, rf::Protocol::Iso14443A, Reader, false, false, nullptr},
        {0x0D, rf::Protocol::Iso14443B, Reader, false, true, nullptr},
        {0x1B, rf::Protocol::Felica, Reader, false, true, nullptr},
        {0x10, rf::Protocol::Unknown, Reader, false, true, nullptr},
        {0x21, rf::Protocol::Iso14443A, Tag, true, true, "NFC passive target, 106 kbps"},
        {0xA4, rf::Protocol::Iso14443A, Tag, true, false, "card emulation, ISO14443A"},
        {0x25, rf::Protocol::Iso14443B, Tag, true, true, "card emulation, ISO14443B"},
        {0x22, rf::Protocol::Felica, Tag, true, true, "NFC passive target, 212 kbps"},
        {0x31, rf::Protocol::Iso14443A, Reader, true, true, "NFC passive initiator, 106 kbps"},
        {0x3B, rf::Protocol::Felica, Reader, true, true, "NFC active initiator, 424 kbps"},
    };
    for (const Case& c : cases) {
        // The trace prints the value in decimal, so 0x88 shows as 136.
        SCOPED_TRACE(c.value);
        Model m;
        // A read teaches the model the mode just as a write does, which matters for captures that
        // begin after the setup.
        m.Apply(Access(TransactionKind::Read, 0x01, {c.value}));
        EXPECT_TRUE(m.chip.Mode().known);
        EXPECT_EQ(m.chip.Mode().protocol, c.protocol);
        EXPECT_EQ(m.chip.Mode().role, c.role);
        EXPECT_EQ(m.chip.Mode().nfc, c.nfc);
        EXPECT_EQ(m.chip.Mode().chipChecksRxCrc, c.chipCrc);
        if (c.detail) {
            EXPECT_EQ(m.chip.Mode().detail, c.detail);
        }
    }
}

// There the low IRQ bits are events of the field and the protocol, shown as
// such and never as errors of a frame.
TEST(ChipModel, InterruptsInNfcModeAreEventsNotRxErrors) {
    Model m;
    m.Apply(Access(TransactionKind::Write, 0x01, {0x24}));
    // Bits 3 and 2 are both set, and they come out as one event with two texts, not as two events.
    m.Apply(Access(TransactionKind::Read, 0x0C, {0x0C}));
    // Bit 6 reports a reception and bit 4 would be a CRC error in reader mode. Here it yields a
    // protocol error event and, apart from it, a received frame without errors.
    m.Apply(Access(TransactionKind::Read, 0x0C, {0x50}));
    // No later command closes the reception, so the model has to be told that the capture ends
    // before the frames are counted.
    m.chip.Finish(m.frames);
    ASSERT_EQ(m.frames.size(), 3u);
    EXPECT_EQ(m.frames[0].kind, trf::RfFrameKind::Event);
    EXPECT_EQ(m.frames[0].summary, "RF field change, SDD done");
    EXPECT_EQ(m.frames[1].kind, trf::RfFrameKind::Event);
    EXPECT_EQ(m.frames[1].summary, "protocol error");
    EXPECT_EQ(m.frames[2].kind, trf::RfFrameKind::Frame);
    EXPECT_TRUE(m.frames[2].errors.empty());
    // Events and frames share one numbering, equal to their place in the list.
    for (std::size_t i = 0; i < m.frames.size(); ++i)
        EXPECT_EQ(m.frames[i].index, i);
}

} // namespace
