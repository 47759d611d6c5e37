// The host's way into what the plug-in-facing SDK objects keep for it: the
// results' store, the analyzer's context, the settings' channel
// announcements and export options, a simulated line's transitions. The plug-in's headers name only the
// friend class, so none of this is in its reach.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <Analyzer.h>
#include <AnalyzerResults.h>
#include <AnalyzerSettings.h>
#include <SimulationChannelDescriptor.h>

namespace sdkhost {

struct AnalyzerContext;
class ResultsStore;

struct ChannelAnnouncement {
    Channel channel;
    std::string label;
    bool used;
};

struct ExportOption {
    U32 userId;
    std::string menuText;
    std::vector<std::pair<std::string, std::string>> extensions; // description, extension
};

class SDK_API Access {
  public:
    static ResultsStore& Store(const AnalyzerResults& results);
    static void AttachContext(AnalyzerResults& results, AnalyzerContext* context);
    static AnalyzerContext& Context(const Analyzer& analyzer);
    static const std::vector<ChannelAnnouncement>& Channels(const AnalyzerSettings& settings);
    static const std::vector<ExportOption>& ExportOptions(const AnalyzerSettings& settings);
    // Moves the line's transitions below `sample` to the end of `into`, so
    // that a long simulation is written as it goes instead of kept. Those
    // below the sample the line has reached are settled (the line moves and
    // cancels only at or after it); past it, what is taken is what the line
    // holds now, for the end of a run.
    static void TakeTransitions(SimulationChannelDescriptor& line, U64 sample, std::vector<U64>& into);
};

} // namespace sdkhost
