// The half-duplex block protocol (ISO14443-4) that ISO14443A and B tags
// speak once activated, and the codings both activations share.
#pragma once

#include <cstdint>
#include <string>

#include "rf/DecodeSupport.h"

namespace rf {

enum class IsoDepBlock { Invalid, I, R, Deselect, Wtx };

IsoDepBlock ClassifyPcb(std::uint8_t pcb);

// Decodes a block (PCB, the CID and NAD where the PCB says so, the INF) in
// bytes without CRC. Returns what kind it was: Invalid, with out left alone,
// for a PCB no block has and for an R-block or DESELECT followed by bytes.
IsoDepBlock DecodeIsoDepBlock(const Bytes& bytes, Decoded& out);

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
