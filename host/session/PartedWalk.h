// An output written in stretches on several threads at once, joined in order
// into the bytes one walk writes. The thread that runs it follows the
// worker: it cuts the frames where packets begin (by the flags, as the
// walks find packets), counts the packets, and hands each stretch to a pool;
// a writer thread joins the stretches in order, giving each what only the
// stretches before it know (the transcript: the interval of its first
// transaction; the RF conversation: the chip model's state). The frames of stretches not yet written are held
// for the pool (ResultsStore::Hold), which does not follow the worker.
#pragma once

#include <any>
#include <string>

#include <AnalyzerResults.h>
#include <host/ResultsStore.h>

#include "host/io/StopToken.h"
#include "host/session/Packets.h"
#include "results/TranscriptWriter.h"

namespace vornak {

// How one output is written in stretches. A stretch is the packets from
// frame `first` up to frame `end`, the first of them packet `packet` as the
// flags count them (TranscriptStretch); its frames, and the frame before
// it, may be read.
class StretchWriter {
  public:
    virtual ~StretchWriter() = default;
    // On a thread of the pool, several stretches at once: the stretch's text
    // into `text` (empty), whole lines; false when `stop` cut it short. What
    // Join needs of the stretch goes into `carry`, which may hold what Join
    // left of an earlier stretch's, to be emptied and used again.
    virtual bool Write(const TranscriptStretch& stretch, const StopToken& stop, std::string& text,
                       std::any& carry) const = 0;
    // On the writer thread, stretch after stretch in order: the stretch
    // written out (Write's text and carry, which it may take), with what
    // only the stretches before it know.
    virtual void Join(std::string& text, std::any& carry) = 0;
};

// The committed packets of ascending frames for a thread of a pool, which
// does not follow the worker: looked up once a packet rather than once a
// frame.
class PacketsInOrder {
  public:
    explicit PacketsInOrder(const AnalyzerResults& results);
    U64 Of(U64 frame); // kNoPacket: in none

  private:
    const sdkhost::ResultsStore& mStore;
    U64 mPacket = kNoPacket;
    U64 mLast = 0;
};

struct PartedOptions {
    unsigned threads = 0;  // 0: as suit the machine
    U64 stretchFrames = 0; // frames a stretch holds at least; 0: the default
};

// Writes the whole output of `results` through `writer`; false when Ctrl-C
// cut it short (what was joined then ends on a whole line, a start of what
// one walk writes). `walked` tells the frames it walked.
bool WriteParted(const AnalyzerResults& results, StretchWriter& writer, const PartedOptions& options,
                 const StopToken& stop, U64& walked);

} // namespace vornak
