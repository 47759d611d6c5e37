// The worker over channel data already in memory: a full run of the framing
// loop to the end of the capture, frames, markers and packets included.
// Inputs: A (from A.sr) and the sessions without chip select C-10k, C-100k
// and C-1M.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

namespace {

constexpr U32 kClockLine = 2;

void Framing(benchmark::State& state, const std::string& file, bool enable) {
    const auto capture = benchsupport::Load(file);
    U64 frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto run =
            std::make_unique<benchsupport::DecodedCapture>(capture, benchsupport::LineUse{true, enable});
        state.ResumeTiming();
        run->Run();
        state.PauseTiming();
        frames = run->Results().GetNumFrames();
        run.reset(); // freeing the results is no part of the framing
        state.ResumeTiming();
    }
    const double edges = static_cast<double>(capture->lines[kClockLine].transitions.size());
    const double runs = static_cast<double>(state.iterations());
    state.counters["edges/s"] = benchmark::Counter(edges * runs, benchmark::Counter::kIsRate);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames) * runs, benchmark::Counter::kIsRate);
    state.counters["edges"] = edges;
    state.counters["frames"] = static_cast<double>(frames);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const struct {
        const char* name;
        const char* file;
        bool enable;
    } inputs[] = {{"A", "A.sr", true},
                  {"C-10k", "C-10k.bin", false},
                  {"C-100k", "C-100k.bin", false},
                  {"C-1M", "C-1M.bin", false}};
    for (const auto& input : inputs) {
        if (!benchsupport::HaveInput(input.file)) continue;
        const std::string file = input.file;
        const bool enable = input.enable;
        benchmark::RegisterBenchmark((std::string("Framing/") + input.name).c_str(),
                                     [file, enable](benchmark::State& s) { Framing(s, file, enable); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
