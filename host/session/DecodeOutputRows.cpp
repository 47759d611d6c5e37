// The table of every output a decode can write, as data: the plan and the
// commands' options are made from it.
#include "host/session/DecodePlan.h"

#include "host/io/Errors.h"

namespace vornak {

namespace {

const std::vector<OutputRow> kRows = {
    // output, option, name, help, reads, walk, follows, keeps cut lines,
    // frames after the run with --packets, walks the frames
    {Output::Export, "--export", "export",
     "Write the plug-in's export to FILE ('-': standard output): the decoded transcript when MOSI and MISO "
     "are "
     "both assigned, else CSV. The default output.",
     Reads::PluginExport, Walk::Export, true, true, false, true},
    {Output::Bubbles, "--bubbles", "bubbles",
     "Write the bubble texts as JSON Lines, per frame MOSI then MISO", Reads::PluginTexts, Walk::Bubbles,
     true, true, false, true},
    {Output::Tabular, "--tabular", "tabular text", "Write the tabular text, one line per frame",
     Reads::PluginTexts, Walk::Tabular, true, true, false, true},
    {Output::Frames, "--frames", "frames", "Write the frames as JSON Lines to FILE ('-': standard output)",
     Reads::Frames, Walk::Frames, true, false, false, true},
    // The markers are read once the worker has written them all; those of
    // some packets are found through the frames.
    {Output::Markers, "--markers", "markers",
     "Write the markers as JSON Lines to FILE ('-': standard output)", Reads::Markers, Walk::Markers, false,
     false, true, false},
    {Output::Transactions, "--transactions", "transactions",
     "Write the register transactions as JSON Lines to FILE ('-': standard output)", Reads::Transactions,
     Walk::Conversation, true, false, false, true},
    {Output::Rf, "--rf", "RF frames",
     "Write the RF frames sent and received, as JSON Lines, to FILE ('-': standard output)", Reads::RfFrames,
     Walk::Conversation, true, false, false, true},
    {Output::Pcap, "--pcap", "pcapng",
     "Write the RF frames as pcapng for Wireshark to FILE ('-': standard output, not a terminal): "
     "ISO14443A/B as "
     "LINKTYPE_ISO_14443, FeliCa for its dissector, ISO15693 for the Lua dissector installed with vornak",
     Reads::RfFrames, Walk::Conversation, true, false, false, true},
    {Output::RfTrace, nullptr, "RF trace", "The RF conversation as a trace table", Reads::RfFrames,
     Walk::Conversation, true, false, false, true},
    // The rules follow the traffic as the worker frames it; the checks of
    // the bus read the start of the capture's lines, recorded as they are
    // read (DecodePlan::Run).
    {Output::Findings, "--findings", "findings",
     "Write the firmware diagnostics, as 'vornak check --json' prints them, as JSON Lines to FILE ('-': "
     "standard output); about the whole capture, whatever --packets keeps",
     Reads::Lines, Walk::Findings, true, false, false, true},
    {Output::FindingsText, nullptr, "findings", "The firmware diagnostics as text, most severe first",
     Reads::Lines, Walk::Findings, true, false, false, true},
    {Output::Summary, nullptr, "summary", "The numbers of frames, packets and error frames", Reads::Frames,
     Walk::Summary, true, false, false, true},
};

} // namespace

const std::vector<OutputRow>& OutputRows() { return kRows; }

const OutputRow& RowOf(Output output) {
    for (const OutputRow& row : kRows)
        if (row.output == output) return row;
    InternalError("an output without a row");
}

std::string OutputWhat(const OutputRow& row, const std::string& path) {
    const std::string where = path == "-" ? std::string("standard output") : path;
    if (row.option != nullptr) return "the " + std::string(row.option) + " output (" + where + ")";
    return "the " + std::string(row.name) + " (" + where + ")";
}

} // namespace vornak
