// What one decode writes, as a plan: every output the commands can make is a
// row of one table (what it reads, whether it follows the worker, whether it
// keeps lines cut short, the walk that writes it), and a run asks for some
// of them by path. What the session keeps, the clash check, opening every
// output before the run and running the walks all follow from the rows
// asked for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/Diagnosis.h"
#include "host/io/OutputPath.h"
#include "host/io/StopToken.h"
#include "host/session/ConversationWriter.h"
#include "host/session/DecodeSession.h"
#include "host/session/Packets.h"

namespace vornak {

class OutputRun;

enum class Output {
    Export,       // the plug-in's export: the transcript, or the CSV
    Bubbles,      // the bubble texts, JSON Lines
    Tabular,      // the tabular text
    Frames,       // the frames, JSON Lines
    Markers,      // the markers, JSON Lines
    Transactions, // the register transactions, JSON Lines
    Rf,           // the RF frames, JSON Lines
    Pcap,         // the RF frames as pcapng, for Wireshark
    RfTrace,      // the RF conversation as a trace table (vornak rf)
    Findings,     // the firmware diagnostics, JSON Lines
    FindingsText, // the same as vornak check prints them, with the verdict
    Summary,      // the numbers of frames, packets and error frames
};

// The walks over a run's results that write the outputs: one job each,
// whatever number of outputs it writes.
enum class Walk { Export, Bubbles, Tabular, Frames, Markers, Conversation, Findings, Summary };

// What an output reads of a run.
enum class Reads { PluginExport, PluginTexts, Frames, Markers, Transactions, RfFrames, Lines };

struct OutputRow {
    Output output;
    const char* option; // decode's option for it; null: another command's
    const char* name;   // what messages call it without its option: "summary"
    const char* help;
    Reads reads;
    Walk walk;
    // Written while the worker runs, following it; false: once it has ended.
    bool follows;
    // Written in place (standard output, a pipe) up to Ctrl-C, it keeps the
    // whole lines it has; a file is never replaced by a run cut short.
    bool keepsCut;
    // Read once the worker has ended, it needs the frames of the packets
    // --packets selects (so they are not freed as the worker goes).
    bool framesAfterRunWithPackets;
    // It walks every frame in order, and tells how many it walked.
    bool walksFrames;
};

// Every output, one row each, in the order decode names them.
const std::vector<OutputRow>& OutputRows();
const OutputRow& RowOf(Output output);

// How the outputs are written: the number base, the trigger, the packets
// kept, exact times, the export line by line.
struct OutputOptions {
    DisplayBase base = Hexadecimal;
    std::optional<U64> trigger;         // --trigger SAMPLE
    bool exactTimes = false;            // --exact-times: the transcript's times from the sample numbers
    std::optional<PacketRange> packets; // --packets A-B: only these packets
    bool follow = false;                // --follow: the export on standard output line by line
    // The RF conversation's: the trace's units and filters, the IRQ line's
    // edges, the capture's name.
    ConversationOptions conversation;
    // Told the diagnosis once the findings are written (vornak check's
    // --fail-on).
    std::function<void(const diag::Diagnosis&)> diagnosed;
};

class DecodePlan {
  public:
    // Asks for `output` at `path` ("-": standard output); an empty path asks
    // for nothing.
    void Ask(Output output, const std::string& path);
    bool Asks(Output output) const;
    bool Empty() const { return mAsked.empty(); }

    // Refuses (refused input), before anything is written, an output that is
    // one of `inputs` or another output.
    void RefuseClashes(const std::vector<NamedInput>& inputs) const;

    // The decode the plan needs: the session told what nothing reads again
    // (markers, frames every output has passed, the transitions behind the
    // worker), every output opened, the walks that follow the worker started
    // with it, the others run once it has ended, all committed together.
    // A Ctrl-C on `stop` ends the run as interrupted; an output that walked
    // fewer frames than the run produced fails it as an internal error.
    // `streamed` false: the plain way, the one every other is held to (the
    // capture read whole, nothing freed, the worker run to its end, then
    // each output written as by Write).
    void Run(DecodeSession& session, const OutputOptions& options, const StopToken& stop,
             bool streamed = true) const;

    // Writes the outputs of an analyzer whose worker has ended, one after
    // another, and commits them together. `lineName` names a marker's
    // channel as the settings assign it.
    using LineNames = std::function<std::string(const Channel&)>;
    // An output of the plan opened for a run.
    struct Opened;
    void Write(sdkhost::AnalyzerHost& host, const OutputOptions& options, const StopToken& stop,
               const LineNames& lineName) const;

  private:
    struct Asked {
        const OutputRow* row;
        std::string path;
    };
    const Asked* Find(Output output) const;
    // Opens every output in `run`, then adds the jobs of the walks that
    // follow the worker (`follows`) or of those that do not.
    std::vector<Opened> Open(OutputRun& run) const;
    void AddJobs(OutputRun& run, const std::vector<Opened>& opened, bool follows, sdkhost::AnalyzerHost& host,
                 const OutputOptions& options, const StopToken& stop, const LineNames& lineName,
                 const FramingOptions& framing) const;
    std::vector<Asked> mAsked; // in the order of the rows
};

// An asked output as messages name it: "the --frames output (f.jsonl)",
// "the summary (standard output)".
std::string OutputWhat(const OutputRow& row, const std::string& path);

} // namespace vornak
