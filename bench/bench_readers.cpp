// The capture readers on the generated inputs, each read whole into the
// host's capture model: VCD (bytes of text per second), sigrok sessions on
// one thread and on all cores, and raw binary (bytes of samples per second).
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "host/capture/Readers.h"

namespace {

enum class Reader { Vcd, SigrokOneThread, SigrokAllCores, Raw };

std::shared_ptr<sdkhost::Capture> ReadOnce(Reader reader, const std::string& path) {
    vornak::InputFile file(path);
    vornak::ReadOptions options;
    switch (reader) {
    case Reader::Vcd:
        return vornak::ReadVcd(file, options);
    case Reader::SigrokOneThread:
        return vornak::ReadSigrokSession(file, options, 1);
    case Reader::SigrokAllCores:
        return vornak::ReadSigrokSession(file, options, 0);
    case Reader::Raw:
        options.rate = 24000000;
        return vornak::ReadRawBinary(file, options);
    }
    return nullptr;
}

void Read(benchmark::State& state, Reader reader, const std::string& file) {
    const std::string path = benchsupport::InputPath(file);
    U64 samples = 0;
    for (auto _ : state) {
        auto capture = ReadOnce(reader, path);
        samples = capture->sampleCount;
        state.PauseTiming();
        capture.reset();
        state.ResumeTiming();
    }
    // Text formats count the bytes of the file, sample formats the bytes of
    // samples (one byte each here), decompressed.
    const double bytes = reader == Reader::Vcd ? static_cast<double>(benchsupport::FileBytes(file))
                                               : static_cast<double>(samples);
    state.counters["bytes/s"] =
        benchmark::Counter(bytes * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = bytes;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const struct {
        const char* name;
        Reader reader;
        const char* file;
    } cases[] = {
        {"ReadVcd/A", Reader::Vcd, "A.vcd"},
        {"ReadSr1/A", Reader::SigrokOneThread, "A.sr"},
        {"ReadSrAll/A", Reader::SigrokAllCores, "A.sr"},
        {"ReadSr1/B", Reader::SigrokOneThread, "B.sr"},
        {"ReadSrAll/B", Reader::SigrokAllCores, "B.sr"},
        {"ReadRaw/A", Reader::Raw, "A.bin"},
    };
    for (const auto& c : cases) {
        if (!benchsupport::HaveInput(c.file)) continue;
        const Reader reader = c.reader;
        const std::string file = c.file;
        benchmark::RegisterBenchmark(c.name, [reader, file](benchmark::State& s) { Read(s, reader, file); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
