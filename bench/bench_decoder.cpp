// A full walk of the transaction decoder over a million frames of mixed
// TRF7970A traffic, texts included, as an export makes it.
#include <vector>

#include <benchmark/benchmark.h>

#include "framing/FrameFlags.h"
#include "trf7970a/TransactionDecoder.h"

namespace {

class BenchResults : public AnalyzerResults {
  public:
    void GenerateBubbleText(U64, Channel&, DisplayBase) override {}
    void GenerateExportFile(const char*, DisplayBase, U32) override {}
    void GenerateFrameTabularText(U64, DisplayBase) override {}
    void GeneratePacketTabularText(U64, DisplayBase) override {}
    void GenerateTransactionTabularText(U64, DisplayBase) override {}

    void AddPacket(const std::vector<U64>& mosi, const std::vector<U64>& miso) {
        for (size_t i = 0; i < mosi.size(); ++i) {
            U8 flags = 0;
            if (i == 0) flags |= FRAME_FLAG_PACKET_FIRST;
            if (i + 1 == mosi.size()) flags |= FRAME_FLAG_PACKET_LAST;
            Add(mosi[i], i < miso.size() ? miso[i] : 0, flags);
        }
        CommitPacketAndStartNewPacket();
    }
    U64 Added() const { return mAdded; }
    void AddError() { Add(0, 0, FRAME_FLAG_ERROR | FRAME_FLAG_DISPLAY_AS_ERROR); }

  private:
    void Add(U64 mosi, U64 miso, U8 flags) {
        Frame frame;
        frame.mStartingSampleInclusive = mSample;
        frame.mEndingSampleInclusive = mSample + 15;
        mSample += 20;
        frame.mData1 = mosi;
        frame.mData2 = miso;
        frame.mFlags = flags;
        AddFrame(frame);
        ++mAdded;
    }
    U64 mSample = 0;
    U64 mAdded = 0;
};

// What a reader driver sends: commands, register set-up, status polls,
// FIFO reads and writes, now and then an idle-clock error.
const BenchResults& MixedTraffic() {
    static BenchResults* results = [] {
        auto* r = new BenchResults;
        U64 round = 0;
        // Frames become visible only at the commit, so count them here.
        while (r->Added() < 1000000) {
            const U64 v = round & 0xFF;
            r->AddPacket({0x83}, {});                 // software initialization
            r->AddPacket({0x00, 0x21}, {});           // chip status control
            r->AddPacket({0x01, v}, {});              // ISO control
            r->AddPacket({0x4C, 0x00}, {0x00, 0x81}); // IRQ status
            r->AddPacket({0x7C, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0x88, 1, 2, 3, 4, 5, 6, 7}); // FIFO read
            r->AddPacket({0x8F, 0x91, 0x3D, 0x00, 0x30, 0xAA, 0xBB, 0xCC}, {});           // transmit
            r->AddPacket({0x29, v, 0x02, 0x03}, {}); // modulator and friends
            r->AddPacket({0x9B}, {});                // unnamed command
            if (round % 64 == 0) r->AddError();
            ++round;
        }
        r->CommitResults();
        return r;
    }();
    return *results;
}

void BM_DecoderFullWalk(benchmark::State& state) {
    const BenchResults& results = MixedTraffic();
    TransactionDecoder decoder;
    U64 textBytes = 0;
    for (auto _ : state) {
        decoder.ResetAtFrame(results, 0);
        while (decoder.DecodeNext(results) != DecodeStep::StepEndOfCapture) {
            textBytes += decoder.SummaryText().Content().size() + decoder.MosiText().Content().size() +
                         decoder.MisoText().Content().size() + decoder.HexText().Content().size();
        }
        benchmark::DoNotOptimize(textBytes);
    }
    const auto frames = static_cast<int64_t>(results.GetNumFrames());
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
}

BENCHMARK(BM_DecoderFullWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
