// The plug-in's transcript export: the transcript written through the SDK's
// file calls, with the host's progress and cancel.
#include <Analyzer.h>

#include "results/ExportFile.h"
#include "results/TranscriptWriter.h"
#include "results/VornakResults.h"
#include "settings/VornakSettings.h"

namespace {

class ExportFileSink : public TranscriptSink {
  public:
    explicit ExportFileSink(ExportFile& file) : mFile(file) {}
    std::string& Text() override { return mFile.Text(); }
    void Commit() override { mFile.Commit(); }
    void DropUncommitted() override { mFile.DropUncommitted(); }

  private:
    ExportFile& mFile;
};

} // namespace

void VornakResults::WriteTranscriptExport(const char* file) {
    TranscriptClock clock;
    clock.trigger = mAnalyzer->GetTriggerSample();
    clock.sampleRate = mAnalyzer->GetSampleRate();
    ExportFile out(file);
    ExportFileSink sink(out);
    WriteTranscript(*this, sink, clock, [this](U64 done, U64 total) {
        return UpdateExportProgressAndCheckForCancel(done, total);
    });
    out.Close();
}
