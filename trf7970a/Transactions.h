// A run's register traffic as data: each transaction the transcript shows,
// with its frames, samples, kind, command or register and data bytes. The
// transaction decoder draws the lines; this only collects what it decided.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <AnalyzerResults.h>
#include <SdkTypes.h>

#include "trf7970a/TransactionDecoder.h"

namespace trf {

enum class TransactionKind { Command, Read, ReadContinuous, Write, WriteContinuous, ErrorFrame };

// "command", "read", "read_continuous", "write", "write_continuous", "error".
const char* KindName(TransactionKind kind);

struct DataByte {
    U64 frame = 0;
    U64 startSample = 0;
    U64 endSample = 0;
    S32 reg = 0;   // the register it went to or came from
    U32 value = 0; // MOSI for writes, MISO for reads (the word's low 32 bits)
    // The register's field texts for it, made when asked: most walks never
    // look at them.
    std::vector<std::string> Fields() const;
};

struct Transaction {
    U64 index = 0;             // its place in the run, from 0
    std::optional<U64> packet; // the packet that holds its first frame
    U64 firstFrame = 0;
    U64 lastFrame = 0;
    U64 startSample = 0;
    U64 endSample = 0;
    TransactionKind kind = TransactionKind::Command;
    S32 code = -1;         // command code, or register address; -1 for an error frame
    std::string name;      // the command's or register's name, or the error's text
    U32 firstWord = 0;     // MOSI of the first frame
    U32 firstMisoWord = 0; // MISO of the first frame
    std::vector<DataByte> data;
    std::string summary; // the transcript's text for it

    bool IsRead() const { return kind == TransactionKind::Read || kind == TransactionKind::ReadContinuous; }
    bool IsWrite() const {
        return kind == TransactionKind::Write || kind == TransactionKind::WriteContinuous;
    }
};

// The committed packet that holds a frame (all ones: none), asked for frames
// in ascending order.
using PacketOfFrame = std::function<U64(U64 frame)>;

// Walks a results object from its first frame, one transaction at a time.
class TransactionReader {
  public:
    explicit TransactionReader(AnalyzerResults& results);
    // Walks only the packets from frame `first` (a packet's first frame, as
    // the decoder finds packets) up to the packet that begins at frame `end`,
    // numbering its transactions from 0: a stretch of the run, read on a
    // thread of its own, its packets found by `packetOf`. A transaction
    // never crosses a packet, so these are the run's transactions there.
    TransactionReader(const AnalyzerResults& results, U64 first, U64 end, PacketOfFrame packetOf);

    // The next whole transaction; false at the end of the frames.
    bool Next(Transaction& out);
    // The frames read so far, every one below this: all of them once Next
    // has answered false.
    U64 FramesRead() const { return mDecoder.NextFrame(); }

  private:
    void Begin(DecodeStep step);
    void AddData(DecodeStep step, S32 reg);

    const AnalyzerResults& mResults;
    PacketOfFrame mPacketOf;
    U64 mEnd = ~U64{0};
    TransactionDecoder mDecoder;
    std::optional<Transaction> mOpen;
    std::optional<Transaction> mReady;
    U64 mCount = 0;
    bool mEnded = false;
};

} // namespace trf
