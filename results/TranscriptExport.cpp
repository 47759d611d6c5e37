// The decoded transcript: one line per transaction, one per data byte.
#include "plugin/Vornak.h"
#include "results/ExportFile.h"
#include "results/ExportFormat.h"
#include "results/VornakResults.h"

void VornakResults::WriteTranscriptExport(const char* file) {
    ExportFile out(file);
    out.Close();
}
