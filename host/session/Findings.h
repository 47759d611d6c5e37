// The firmware diagnostics of a decoded run, as the host writes them: the
// rules over the traffic as the chip model follows it, the checks of the bus
// over the capture's lines, and the findings as text (vornak check) or JSON
// Lines (check --json, decode --findings).
#pragma once

#include <string>

#include <host/AnalyzerHost.h>
#include <nlohmann/json.hpp>

#include "diagnostics/BusLines.h"
#include "diagnostics/Diagnosis.h"
#include "host/io/OutputFile.h"
#include "host/io/StopToken.h"
#include "host/session/Conversation.h"
#include "host/session/ConversationWriter.h"

namespace vornak {

diag::CheckerOptions CheckerOptionsFor(sdkhost::AnalyzerHost& host, const ModelSeed& seed);

// The start of the lines the checks of the bus read (diag::BusLines),
// recorded from the capture's feed as it is read, for a run that frees the
// lines behind its worker; a capture without a feed is whole, and taken
// at once. The feed hands over to it until it is destroyed.
class BusRecording {
  public:
    BusRecording(sdkhost::AnalyzerHost& host, sdkhost::Capture& capture);
    ~BusRecording();
    BusRecording(const BusRecording&) = delete;
    BusRecording& operator=(const BusRecording&) = delete;
    const diag::BusLines& Lines() const { return mLines; }

  private:
    diag::BusLines mLines;
    sdkhost::Capture* mTapped = nullptr;
    std::size_t mTap = 0;
};

// The bus checks of a run whose traffic a checker has followed, put
// together with its findings: over the start of the lines `recorded` holds,
// or, null, over that of the capture held whole.
diag::Diagnosis DiagnoseBus(sdkhost::AnalyzerHost& host, const diag::Checker& checker,
                            const diag::BusLines* recorded = nullptr);

// One finding: rule, severity, certainty, message, time (where it shows
// first, seconds from the trigger), transactions and frames (each with its
// index, time and text), advice, source.
nlohmann::ordered_json FindingJson(const diag::Finding& finding, const TimeBase& time);
// One line per finding, most severe first.
void WriteFindingLines(OutputFile& out, const diag::Diagnosis& diagnosis, const TimeBase& time);
// Where the findings go; each null when not asked for.
struct FindingsOutputs {
    OutputFile* json = nullptr; // JSON Lines
    OutputFile* text = nullptr; // as vornak check prints them
};
// The run diagnosed into the outputs and `diagnosis`, the rules run as the
// RF conversation is walked (in stretches, as WriteConversation walks it);
// `walked` gets the frames it read: all of them. False when Ctrl-C cut it
// short: nothing written.
bool WriteFindings(sdkhost::AnalyzerHost& host, const FindingsOutputs& outputs,
                   const ConversationOptions& options, const PartedOptions& parted, const StopToken& stop,
                   U64& walked, diag::Diagnosis& diagnosis);
// The findings as `vornak check` prints them, each with its evidence and
// advice, the verdict last.
std::string FindingsText(const diag::Diagnosis& diagnosis, const TimeBase& time);
// The run (the worker has ended, the capture held whole) diagnosed in one
// walk, as WriteFindings makes it.
diag::Diagnosis DiagnoseRun(sdkhost::AnalyzerHost& host, const ConversationInputs& inputs);

} // namespace vornak
