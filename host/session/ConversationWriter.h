// The outputs one walk of the RF conversation writes: the transactions and
// the RF frames as JSON Lines, the trace table `vornak rf` prints, and the
// frames as pcapng for Wireshark.
#pragma once

#include <optional>
#include <string>

#include <host/AnalyzerHost.h>

#include "diagnostics/BusLines.h"
#include "diagnostics/Diagnosis.h"
#include "host/io/OutputFile.h"
#include "host/io/StopToken.h"
#include "host/session/Conversation.h"
#include "host/session/Packets.h"
#include "host/session/RfTrace.h"

namespace vornak {

struct PartedOptions; // host/session/PartedWalk.h

// Each null when not asked for.
struct ConversationOutputs {
    OutputFile* transactions = nullptr;
    OutputFile* rf = nullptr;
    OutputFile* trace = nullptr;
    OutputFile* pcap = nullptr;
};

// How the walk writes them: the trace's units and filters, what the chip
// model may know besides the traffic (the IRQ line's edges), and the
// capture's name for the pcapng's comment.
struct ConversationOptions {
    TraceOptions trace;
    ConversationInputs inputs;
    std::string source;
    // The start of the capture's lines, recorded as it was read, for the
    // checks of the bus behind the trace's verdict and the findings; null:
    // the capture is held whole, and they read it there.
    const diag::BusLines* busLines = nullptr;
    // Where the run's diagnosis goes, for the diagnostics' outputs: the
    // rules then follow the walk as they do for the trace.
    diag::Diagnosis* diagnosis = nullptr;
};

// Writes the outputs into files the caller commits. With `packets`, only
// the transactions of those packets and the RF frames they carried.
// `parted.threads` 1: in one walk, which Ctrl-C ends as interrupted; any
// other (a thread that follows the worker): the transactions decoded and
// their lines made in stretches on several threads (PartedWalk), the chip
// model run over them in order as they are joined, the same bytes; false
// when Ctrl-C cut it short, on whole lines. `walked` tells the frames it
// read: all of them.
bool WriteConversation(sdkhost::AnalyzerHost& host, const ConversationOutputs& outputs,
                       const ConversationOptions& options, const std::optional<PacketRange>& packets,
                       const PartedOptions& parted, const StopToken& stop, U64& walked);

} // namespace vornak
