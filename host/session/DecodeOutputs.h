// The outputs of `vornak decode` that come from the plug-in's results: the
// export (transcript or CSV), the bubble texts and the tabular texts.
#pragma once

#include <optional>
#include <string>

#include <host/AnalyzerHost.h>

#include "host/io/StopToken.h"
#include "host/session/OutputRun.h"
#include "host/session/Packets.h"

namespace vornak {

struct OutputOptions {
    std::string exportFile;  // --export FILE, "-" standard output
    std::string bubblesFile; // --bubbles FILE, JSON Lines
    std::string tabularFile; // --tabular FILE, one line per frame
    DisplayBase base = Hexadecimal;
    std::optional<U64> trigger;         // --trigger SAMPLE
    bool exactTimes = false;            // --exact-times: the transcript's times from the sample numbers
    std::optional<PacketRange> packets; // --packets A-B: only these packets
    bool follow = false;                // --follow: the export on standard output line by line
};

// Once the capture is handed over (which sets its own trigger) and before
// the outputs are written: a trigger sample given on the command line
// replaces the capture's.
void ApplyTrigger(sdkhost::AnalyzerHost& host, const OutputOptions& options);

// A trigger sample from 0 to the capture's length replaces the capture's
// (refused input past its end).
void ApplyTrigger(sdkhost::AnalyzerHost& host, const std::optional<U64>& trigger);

// After the worker has ended: writes the requested outputs; with none of
// them and no other output of the command (`otherOutputs`), the export goes
// to standard output. An output naming the input capture, or two outputs
// naming one file, are refused (refused input); one that cannot be written
// fails (a write failure) and leaves no partial file; Ctrl-C replaces no
// file, keeps the whole lines written so far to standard output or a pipe,
// and ends as interrupted.
void WriteOutputs(sdkhost::AnalyzerHost& host, const OutputOptions& options, const std::string& inputPath,
                  bool otherOutputs, const StopToken& stop = NeverStop());

// "the --export output (out.txt)", "the --frames output (standard output)".
std::string OutputNamed(const std::string& option, const std::string& path);

// The same outputs as jobs of a run: made now, written by the run (while the
// worker runs, when it follows it), committed by its Finish.
void AddOutputs(OutputRun& run, sdkhost::AnalyzerHost& host, const OutputOptions& options,
                const std::string& inputPath, bool otherOutputs, const StopToken& stop = NeverStop());

} // namespace vornak
