// The plug-in's exports over frames already decoded: the transcript (MOSI
// and MISO assigned) and the CSV (MISO unassigned), written to a file as the
// host's export command does (in memory where /dev/shm is, so that the disk
// does not time the export).
#include <cstdio>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

namespace {

// The host's progress callback looks at the clock now and then; this one
// costs what a counter costs.
sdkhost::ExportProgress CheapProgress() {
    return [calls = U64{0}](U64, U64) mutable {
        ++calls;
        return false;
    };
}

void Export(benchmark::State& state, const std::string& file, benchsupport::LineUse use, const char* what) {
    benchsupport::DecodedCapture run(benchsupport::Load(file), use);
    run.Run();
    const U64 frames = run.Results().GetNumFrames();
    const std::string out = benchsupport::ScratchPath(std::string("export-") + what + ".out");
    for (auto _ : state) {
        if (!run.Host().Export(out, Hexadecimal, 0, CheapProgress())) state.SkipWithError("export cancelled");
        // A new file each time: truncating the last one would wait for its
        // write-back to the disk.
        state.PauseTiming();
        std::remove(out.c_str());
        state.ResumeTiming();
    }
    std::remove(out.c_str());
    const double runs = static_cast<double>(state.iterations());
    state.counters[std::string(what) + "/s"] =
        benchmark::Counter(static_cast<double>(frames) * runs, benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const struct {
        const char* name;
        const char* file;
        const char* what;
        benchsupport::LineUse use;
    } inputs[] = {
        {"Transcript/A", "A.sr", "frames", {true, true}},
        {"Csv/A", "A.sr", "rows", {false, true}},
        {"Transcript/C-10k", "C-10k.bin", "frames", {true, false}},
        {"Transcript/C-100k", "C-100k.bin", "frames", {true, false}},
        {"Transcript/C-1M", "C-1M.bin", "frames", {true, false}},
    };
    for (const auto& input : inputs) {
        if (!benchsupport::HaveInput(input.file)) continue;
        const std::string file = input.file;
        const auto use = input.use;
        const char* what = input.what;
        benchmark::RegisterBenchmark(input.name,
                                     [file, use, what](benchmark::State& s) { Export(s, file, use, what); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
