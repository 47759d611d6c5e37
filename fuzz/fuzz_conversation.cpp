// The RF conversation: any register traffic through the chip model, and any
// bytes through every protocol's decoder.
//
// The input is read as transactions: a kind byte (command, read, write, each
// single or continuous), a code (command or first register) and, for
// accesses, a count and that many data bytes. Whatever the traffic, the
// model's frames keep their promises: in start order, start before end, the
// last byte's bit count between 1 and 8 (0 with no bytes), a summary, a
// CRC state and errors from the lists the outputs document, and they write as
// JSON. Then the same bytes go to each protocol's dialogue as frames of
// either direction, with the CRC left to the chip or in the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/session/ConversationLines.h"
#include "rf/RfProtocol.h"
#include "support/FuzzSupport.h"
#include "trf7970a/ChipModel.h"

namespace {

using trf::Transaction;
using trf::TransactionKind;

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    bool More() const { return mAt < mSize; }
    std::uint8_t Next() { return mAt < mSize ? mData[mAt++] : 0; }

  private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
};

Transaction NextTransaction(Bytes& in, U64 index, U64& sample) {
    Transaction t;
    t.index = index;
    const std::uint8_t kind = in.Next() % 5;
    t.code = in.Next() & 0x1F;
    t.startSample = sample;
    if (kind == 0) {
        t.kind = TransactionKind::Command;
    } else {
        const bool read = kind <= 2;
        const bool continuous = kind % 2 == 0;
        t.kind = read ? (continuous ? TransactionKind::ReadContinuous : TransactionKind::Read)
                      : (continuous ? TransactionKind::WriteContinuous : TransactionKind::Write);
        const unsigned count = continuous ? in.Next() % 24 : 1;
        S32 reg = t.code;
        for (unsigned i = 0; i < count && in.More(); ++i) {
            trf::DataByte byte;
            byte.reg = reg;
            byte.value = in.Next();
            byte.startSample = sample + 10 * (i + 1);
            byte.endSample = byte.startSample + 7;
            t.data.push_back(byte);
            if (continuous && reg < 0x1F && reg != 0x17) ++reg;
        }
    }
    sample += 10 * (t.data.size() + 1) + 5;
    t.endSample = sample - 6;
    return t;
}

void CheckFrames(const std::vector<trf::RfFrame>& frames, U64& lastStart, U64& nextIndex) {
    const vornak::TimeBase time{0, 1000000};
    for (const trf::RfFrame& frame : frames) {
        // Numbered in the order they come, an answer after its request.
        FUZZ_REQUIRE(frame.index == nextIndex++);
        FUZZ_REQUIRE(!frame.responseTo || *frame.responseTo < frame.index);
        FUZZ_REQUIRE(frame.startSample <= frame.endSample);
        FUZZ_REQUIRE(frame.startSample >= lastStart);
        lastStart = frame.startSample;
        FUZZ_REQUIRE(frame.bytes.empty() ? frame.lastBits == 0 : frame.lastBits >= 1 && frame.lastBits <= 8);
        FUZZ_REQUIRE(!frame.summary.empty());
        FUZZ_REQUIRE(!frame.transactions.empty());
        std::string line;
        vornak::AppendRfFrameLine(line, frame, time);
        FUZZ_REQUIRE(nlohmann::ordered_json::accept(line));
    }
}

void CheckDialogues(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + std::min<std::size_t>(size, 64));
    for (rf::Protocol protocol : {rf::Protocol::Unknown, rf::Protocol::Iso15693, rf::Protocol::Iso14443A,
                                  rf::Protocol::Iso14443B, rf::Protocol::Felica}) {
        std::unique_ptr<rf::Dialogue> dialogue = rf::MakeDialogue(protocol);
        for (rf::Direction direction : {rf::Direction::Tx, rf::Direction::Rx, rf::Direction::Rx})
            for (rf::CrcHandling crc : {rf::CrcHandling::Chip, rf::CrcHandling::InBytes}) {
                rf::FrameView view;
                view.direction = direction;
                view.bytes = &bytes;
                view.lastBits = bytes.empty() ? 8 : 1 + bytes.front() % 8;
                view.crc = crc;
                const rf::Decoded decoded = dialogue->Decode(view);
                FUZZ_REQUIRE(!decoded.summary.empty());
                if (crc == rf::CrcHandling::Chip) FUZZ_REQUIRE(decoded.crc == rf::CrcStatus::Chip);
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    trf::ChipModel model;
    std::vector<trf::RfFrame> frames;
    U64 sample = 0, lastStart = 0, nextIndex = 0;
    for (U64 index = 0; in.More(); ++index) {
        // An IRQ edge before every third transaction, to be taken by the status reads.
        if (index % 3 == 0) model.IrqEdge(sample);
        model.Apply(NextTransaction(in, index, sample), frames);
        CheckFrames(frames, lastStart, nextIndex);
        frames.clear();
    }
    model.Finish(frames);
    CheckFrames(frames, lastStart, nextIndex);
    CheckDialogues(data, size);
    return 0;
}
