// The CSV export's rows, one per word frame, without decoding: written by
// the plug-in's export in one walk, and by the host in stretches at once.
#pragma once

#include <string>

#include <AnalyzerResults.h>
#include <SdkTypes.h>

namespace csv_rows {

// Names the four fields every row holds.
constexpr const char* kHeader = "Time [s],Packet ID,MOSI,MISO\n";

// What a row needs beside its frame: the data lines assigned, the word's
// bits, the number base and what times the rows.
struct Layout {
    bool mosi = true;
    bool miso = true;
    U32 bits = 8;
    DisplayBase base = Hexadecimal;
    U64 trigger = 0;
    U32 sampleRate = 1;
};

// Appends the row of `frame`, in packet `packet` (all ones: none); an error
// frame has none.
void AppendRow(std::string& out, const Frame& frame, U64 packet, const Layout& layout);

} // namespace csv_rows
