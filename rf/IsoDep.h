// The half-duplex block protocol (ISO14443-4) that ISO14443A and B tags
// speak once activated, and the codings both activations share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "rf/Apdu.h"
#include "rf/DecodeSupport.h"

namespace rf {

enum class IsoDepBlock { Invalid, I, R, Deselect, Wtx };

IsoDepBlock ClassifyPcb(std::uint8_t pcb);

// Decodes a block (PCB, the CID and NAD where the PCB says so, the INF) in
// bytes without CRC. Returns what kind it was: Invalid, with out left alone,
// for a PCB no block has and for an R-block or DESELECT followed by bytes.
IsoDepBlock DecodeIsoDepBlock(const Bytes& bytes, Decoded& out);

// A tag's ISO-DEP exchange as it goes: blocks decoded, the INF of chained
// I-blocks joined, and the APDUs they carry read.
class IsoDepLink {
  public:
    // Decodes a block as DecodeIsoDepBlock does; an I-block that ends a
    // chain gets the APDU's fields and its text after the block's summary,
    // and a request gets the frame waiting time as its answer's deadline.
    IsoDepBlock Decode(Direction direction, const Bytes& bytes, Decoded& out);
    // The frame waiting time integer from the ATS or ATQB.
    void SetFwi(unsigned fwi) { mFwi = fwi; }
    void Forget();

  private:
    std::array<Bytes, 2> mChains; // by direction: the INF of the blocks so far
    apdu::Session mApdu;
    std::optional<unsigned> mFwi;
};

// The frame waiting time of an FWI in carrier periods, with the reader's
// allowance ISO14443-4 adds to it.
std::uint64_t FrameWaitingTime(unsigned fwi);

// A frame size code (FSDI, FSCI, Max_Frame_Size): "256 bytes", "RFU".
std::string FrameSizeText(unsigned code);
// The divisors one side supports, coded as in the ATS's TA and the ATQB:
// "same both ways, to reader 212, to tag 212 kbit/s".
std::string BitRateCapabilityText(std::uint8_t value);
// A 2-bit divisor code (PPS, ATTRIB): "106 kbit/s".
std::string BitRateText(unsigned code);
// A frame waiting time integer with the time it stands for: "4 (4.8 ms)".
std::string FwiText(unsigned fwi);

} // namespace rf
