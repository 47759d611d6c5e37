// The outputs one walk of the RF conversation writes: the transactions and
// the RF frames as JSON Lines, the trace table `vornak rf` prints, and the
// frames as pcapng for Wireshark.
#pragma once

#include <optional>
#include <string>

#include <host/AnalyzerHost.h>

#include "host/io/OutputFile.h"
#include "host/io/StopToken.h"
#include "host/session/Conversation.h"
#include "host/session/Packets.h"
#include "host/session/RfTrace.h"

namespace vornak {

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
    // The capture's lines are there when the walk ends (a run not streamed),
    // for the checks of the bus behind the trace's verdict.
    bool linesKept = false;
};

// Writes the outputs in one walk, into files the caller commits. With
// `packets`, only the transactions of those packets and the RF frames they
// carried. Returns the frames it read: all of them.
U64 WriteConversation(sdkhost::AnalyzerHost& host, const ConversationOutputs& outputs,
                      const ConversationOptions& options,
                      const std::optional<PacketRange>& packets = std::nullopt,
                      const StopToken& stop = NeverStop());

} // namespace vornak
