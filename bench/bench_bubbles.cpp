// Bubble requests as a host makes them, through the host's guarded call:
// every frame in ascending order (MOSI, then MISO), and frames picked at
// random. A random request pays a re-anchor on its packet, so its cost is
// compared with the packet lengths of the frames asked for. Ascending
// requests cost the same per frame in input C-1M, whose million frames are
// one packet (no enable line).
#include <map>
#include <random>

#include <benchmark/benchmark.h>
#include <host/Access.h>

#include "bench/support/BenchSupport.h"

namespace {

constexpr std::size_t kRandomRequests = 200000;

// Keeps one decoded run per file name for the life of the process. The library may call a
// benchmark function several times while it settles the iteration count, and only the first call
// for a file pays for loading and decoding. The map holds pointers, so a returned reference stays
// good when another file is added.
benchsupport::DecodedCapture& Decoded(const std::string& file) {
    static std::map<std::string, std::unique_ptr<benchsupport::DecodedCapture>> decoded;
    auto& run = decoded[file];
    if (!run) {
        // The name decides whether the enable line is used: "C-1M.bin" starts with "C-" and gives
        // false, "A.sr" gives true.
        const bool enable = file.compare(0, 2, "C-") != 0;
        run = std::make_unique<benchsupport::DecodedCapture>(benchsupport::Load(file),
                                                             benchsupport::LineUse{true, enable});
        run->Run();
    }
    return *run;
}

void Ascending(benchmark::State& state, const std::string& file) {
    auto& run = Decoded(file);
    const U64 frames = run.Results().GetNumFrames();
    const Channel mosi = run.Mosi(), miso = run.Miso();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (U64 i = 0; i < frames; ++i) {
            bytes += run.Host().Bubble(i, mosi, Hexadecimal).size();
            bytes += run.Host().Bubble(i, miso, Hexadecimal).size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    const double requests = 2.0 * static_cast<double>(frames) * static_cast<double>(state.iterations());
    state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
    // The rate is billions of requests per second, and inverting it gives nanoseconds per request:
    // 2,000,000 requests in one second make 0.002, which inverts to 500.
    state.counters["ns/request"] =
        benchmark::Counter(requests * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Random(benchmark::State& state, const std::string& file) {
    auto& run = Decoded(file);
    const U64 frames = run.Results().GetNumFrames();
    const Channel mosi = run.Mosi();
    // The fixed seed gives the same picks on each call, so two runs time the same requests.
    std::mt19937_64 pick(7);
    std::vector<U64> order(kRandomRequests);
    double packetFrames = 0;
    sdkhost::ResultsStore& store = sdkhost::Access::Store(run.Results());
    // Picks and packet lookups are done before the timed loop, so only the bubble calls are
    // measured. The modulo needs at least one frame.
    for (U64& i : order) {
        i = pick() % frames;
        const U64 packet = store.PacketOfFrame(i);
        // The last frame belongs to the packet, hence the 1: frames 10 to 12 count as 3.
        packetFrames +=
            static_cast<double>(store.PacketLastFrame(packet) - store.PacketFirstFrame(packet) + 1);
    }
    std::size_t bytes = 0;
    for (auto _ : state)
        for (U64 i : order)
            bytes += run.Host().Bubble(i, mosi, Hexadecimal).size();
    benchmark::DoNotOptimize(bytes);
    const double requests = static_cast<double>(order.size()) * static_cast<double>(state.iterations());
    state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
    state.counters["ns/request"] =
        benchmark::Counter(requests * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // A mean over requests, not over packets: a long packet is picked more often and weighs more.
    state.counters["packet_frames"] = packetFrames / static_cast<double>(order.size());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchsupport::HaveInput("A.sr")) {
        benchmark::RegisterBenchmark("BubblesAscending/A", [](benchmark::State& s) {
            Ascending(s, "A.sr");
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BubblesRandom/A", [](benchmark::State& s) {
            Random(s, "A.sr");
        })->Unit(benchmark::kMillisecond);
    }
    // An input that is absent is left out of the run instead of failing it.
    if (benchsupport::HaveInput("C-1M.bin"))
        benchmark::RegisterBenchmark("BubblesAscending/C-1M", [](benchmark::State& s) {
            Ascending(s, "C-1M.bin");
        })->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
