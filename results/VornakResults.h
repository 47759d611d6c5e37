// The results object: bubble and tabular texts and exports over the frames
// the worker writes.
#pragma once

#include <AnalyzerHelpers.h>
#include <AnalyzerResults.h>

#include "results/PerThread.h"
#include "trf7970a/TransactionDecoder.h"

class Analyzer;
class VornakSettings;

class VornakResults : public AnalyzerResults {
  public:
    VornakResults(Analyzer* analyzer, VornakSettings* settings);
    ~VornakResults() override;

    void GenerateBubbleText(U64 frame_index, Channel& channel, DisplayBase display_base) override;
    void GenerateExportFile(const char* file, DisplayBase display_base, U32 export_type_user_id) override;
    void GenerateFrameTabularText(U64 frame_index, DisplayBase display_base) override;
    void GeneratePacketTabularText(U64 packet_id, DisplayBase display_base) override;
    void GenerateTransactionTabularText(U64 transaction_id, DisplayBase display_base) override;

    // The CSV export, for a capture that lacks one of the data lines.
    void WriteCsvExport(const char* file, DisplayBase display_base);

    // How hard the calling thread's bubble cache worked since construction,
    // for tests and benchmarks: re-anchors and decoder steps.
    struct BubbleCacheStats {
        U64 resets = 0;
        U64 steps = 0;
    };
    const BubbleCacheStats& GetBubbleCacheStats() const { return mBubbleCaches.Mine().stats; }
    const TransactionDecoder& GetDecoder() const { return mBubbleCaches.Mine().decoder; }

  private:
    void WriteTranscriptExport(const char* file);
    void AddNumberString(U64 number, DisplayBase display_base);

    VornakSettings* mSettings;
    // Its trigger and sample rate time the exports.
    Analyzer* mAnalyzer;
    // The bubble text's decoder, kept between requests as a cache: one per
    // thread that asks, so that threads walking frames of their own at once
    // neither share nor undo each other's.
    struct BubbleCache {
        TransactionDecoder decoder;
        BubbleCacheStats stats;
    };
    PerThread<BubbleCache> mBubbleCaches;
};
